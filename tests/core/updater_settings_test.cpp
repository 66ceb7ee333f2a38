#include "updater/core/updater_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/system_paths.h"
#include "tests/support/file_traits.h"
#include "tests/support/native_path.h"
#include "tests/support/temp_folder.h"
#include "updater/core/ini_file.h"
#include "updater/core/updater_paths.h"

namespace {

// An absolute path spelled with slashes as the platform completes it (a drive
// on Windows).
std::string FullPath(std::string_view path) { return platform::FullPath(Native(path)); }

class UpdaterSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CUpdaterSettings::ResetInstance();
    CUpdaterPaths::ResetInstance();
    base_ = temp_.path();
    cwd_ = platform::CurrentFolder();
    SystemFolders system;
    system.executable = temp_ / "bin/Velmora Updater";
    system.temp = temp_ / "tmp";
    system.special.program_files = temp_ / "opt";
    system.special.app_data = temp_ / "config";
    ASSERT_TRUE(CUpdaterPaths::Instance().Init(system));
  }
  void TearDown() override {
    CUpdaterSettings::ResetInstance();
    CUpdaterPaths::ResetInstance();
  }

  // Loads the settings from a file with the given text.
  const SettingsValues& Load(const std::string& ini) {
    CUpdaterSettings::ResetInstance();
    CUpdaterSettings::Instance().Load(temp_.Write("settings.ini", ini));
    return CUpdaterSettings::Instance().Values();
  }

  TempFolder temp_;
  std::string base_;
  std::string cwd_;
};

TEST_F(UpdaterSettingsTest, NoFileGivesEveryDefault) {
  CUpdaterSettings& settings = CUpdaterSettings::Instance();
  settings.Load(base_ + "/missing.ini");
  const SettingsValues& v = settings.Values();
  EXPECT_EQ(v, SettingsValues{});
  EXPECT_EQ(v.name, "Unknown app");
  EXPECT_EQ(v.version, "0.0.0.0");
  EXPECT_EQ(v.run_mode, "full");
  EXPECT_EQ(v.server_timeout, 5000);
  EXPECT_EQ(v.link_color_link, ParseSettingsColour("R175,G175,B255"));
  EXPECT_EQ(v.link_color_hover, ParseSettingsColour("R0,G0,B255"));
  EXPECT_EQ(v.title_color, ParseSettingsColour("R255,G255,B255"));
  EXPECT_EQ(v.transparent_color, ParseSettingsColour("R255,G0,B255"));
  EXPECT_EQ(settings.FilePath(), base_ + "/missing.ini");
  // An empty file and a file with empty groups give the same.
  EXPECT_EQ(Load(""), SettingsValues{});
  EXPECT_EQ(Load("[UPDATER]\n[APPLICATION]\n"), SettingsValues{});
}

TEST_F(UpdaterSettingsTest, TextValuesAreProcessedAsRead) {
  const std::string long_name(300, 'n');
  struct Case {
    std::string ini;
    std::string SettingsValues::*field;
    std::string expected;
  } cases[] = {
      {"[updater]\nlanguage=DE\n", &SettingsValues::language, "de"},
      {"[UPDATER]\nRUNMODE=Silent\n", &SettingsValues::run_mode, "Silent"},
      {"[UPDATER]\nLOGOSMALL=logo.bmp\n", &SettingsValues::logo_small, Native(cwd_ + "/logo.bmp")},
      {"[UPDATER]\nLOGOLARGE=art\\large.bmp\n", &SettingsValues::logo_large,
       Native(cwd_ + "/art/large.bmp")},
      {"[UPDATER]\nICON=%temp%icon.png\n", &SettingsValues::icon, Native(cwd_ + "/%temp%icon.png")},
      {"[UPDATER]\nSELFUPDATE=http://host/selfupdate.xml\n", &SettingsValues::self_update,
       "http://host/selfupdate.xml"},
      {"[UPDATER]\nSELFUPDATE=sub\\self.xml\n", &SettingsValues::self_update,
       Native(cwd_ + "/sub/self.xml")},
      {"[UPDATEINFO]\nURL=www.example.com/updatefile.xml\n", &SettingsValues::url,
       "www.example.com/updatefile.xml"},
      {"[UPDATEINFO]\nURL=updatefile.xml\n", &SettingsValues::url,
       Native(cwd_ + "/updatefile.xml")},
      {"[UPDATEINFO]\nURL=%appdata%\\Tool\\updatefile.xml\n", &SettingsValues::url,
       Native(base_ + "/config/Tool/updatefile.xml")},
      {"[UPDATEINFO]\nURL=https://host/%app%updatefile.xml\n", &SettingsValues::url,
       "https://host/updatefile.xml"},
      {"[UPDATEINFO]\nURL=\n", &SettingsValues::url, ""},
      // Web addresses keep every character, doubled slashes included.
      {"[UPDATEINFO]\nURL=https://cdn/dl//f.xml?token=ab//cd\n", &SettingsValues::url,
       "https://cdn/dl//f.xml?token=ab//cd"},
      {"[UPDATEINFO]\nURL=ftp://user@mirror//pub/f.xml\n", &SettingsValues::url,
       "ftp://user@mirror//pub/f.xml"},
      {"[UPDATER]\nSELFUPDATE=ftp://mirror//pub/self.xml\n", &SettingsValues::self_update,
       "ftp://mirror//pub/self.xml"},
      {"[UPDATEINFO]\nUPDATESELECTOR=selector.xml\n", &SettingsValues::update_selector,
       Native(cwd_ + "/selector.xml")},
      {"[UPDATEINFO]\nAPIHOST= api.example.com \n", &SettingsValues::api_host, "api.example.com"},
      {"[UPDATEINFO]\nPUBLICKEY= RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3 \n",
       &SettingsValues::public_key, "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3"},
      {"[UPDATEINFO]\n", &SettingsValues::public_key, ""},
      {"[APPLICATION]\nNAME=\"My App\"\n", &SettingsValues::name, "My App"},
      {"[APPLICATION]\nNAME=" + long_name + "\n", &SettingsValues::name, std::string(259, 'n')},
      {"[APPLICATION]\nLOCATION=%programfiles%\\Tool\\tool.exe\n", &SettingsValues::location,
       Native(base_ + "/opt/Tool/tool.exe")},
      {"[APPLICATION]\nLOCATION=\n", &SettingsValues::location, ""},
      {"[APPLICATION]\nROOT=/srv/app/\n", &SettingsValues::root, FullPath("/srv/app")},
      {"[APPLICATION]\nROOT=/srv/app\n", &SettingsValues::root, FullPath("/srv")},
      {"[APPLICATION]\nROOT=\\srv\\app\\\n", &SettingsValues::root, FullPath("/srv/app")},
      {"[APPLICATION]\nROOT=%programfiles%Tool\\\n", &SettingsValues::root,
       Native(base_ + "/opt/Tool")},
      {"[APPLICATION]\nROOT=app\n", &SettingsValues::root, Native(cwd_ + "/app")},
      {"[APPLICATION]\nROOT=/\n", &SettingsValues::root, ""},
      {"[APPLICATION]\nVERSION=1.2.3.4\n", &SettingsValues::version, "1.2.3.4"},
      {"[APPLICATION]\nVERSION=%app%no-such-tool.exe\n", &SettingsValues::version,
       "no-such-tool.exe"},
      {"[APPLICATION]\nVERSION=\n", &SettingsValues::version, ""},
      {"[PROXY]\nTYPE=HTTP\nHTTP=Proxy:8080\n", &SettingsValues::proxy_type, "http"},
      {"[PROXY]\nTYPE=HTTP\nHTTP=Proxy:8080\n", &SettingsValues::proxy_http, "Proxy:8080"},
      {"[PROXY]\nUSERNAME=User\nPASSWORD=\" pw \"\n", &SettingsValues::proxy_password, " pw "},
      {"[NOTIFY]\nTITLEFONTSTYLE=Bold Italic\n", &SettingsValues::title_font_style, "Bold Italic"},
      {"[NOTIFY]\nTITLEFONTFACE=\n", &SettingsValues::title_font_face, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.ini).*c.field, c.expected) << c.ini;
}

TEST_F(UpdaterSettingsTest, VersionNamingAnExistingFileBecomesItsVersion) {
  // A file without a version resource gives "0.0.0.0"; "%approot%" sees the ROOT read before.
  temp_.Write("app/tool", "not a program");
  EXPECT_EQ(Load("[APPLICATION]\nROOT=" + base_ + "/app/\nVERSION=%approot%/tool\n").version,
            "0.0.0.0");
  EXPECT_EQ(Load("[APPLICATION]\nVERSION=" + base_ + "\\app\\tool\n").version, "0.0.0.0");
  // A folder is not a file: the text stays.
  EXPECT_EQ(Load("[APPLICATION]\nVERSION=" + base_ + "/app\n").version, Native(base_ + "/app"));
}

TEST_F(UpdaterSettingsTest, TheProgramFileOfTheVersionIsKept) {
  temp_.Write("app/tool", "not a program");
  const SettingsValues from_file = Load("[APPLICATION]\nVERSION=" + base_ + "\\app\\tool\n");
  EXPECT_EQ(from_file.version, "0.0.0.0");
  EXPECT_EQ(from_file.version_file, Native(base_ + "/app/tool"));
  EXPECT_EQ(Load("[APPLICATION]\nVERSION=1.2\n").version_file, "");
  EXPECT_EQ(Load("[APPLICATION]\nVERSION=" + base_ + "/app\n").version_file, "");
}

TEST_F(UpdaterSettingsTest, CredentialsInTheUrlAreFilledAfterTheLastKey) {
  const SettingsValues& v = Load(
      "[UPDATEINFO]\n"
      "URL=http://%httpusername%:%httppassword%@host/%ftpusername%.xml\n"
      "[CONNECTION]\n"
      "FTPUSERNAME=ftp\n"
      "FTPPASSWORD=secret\n"
      "HTTPUSERNAME=user%ftppassword%\n"
      "HTTPPASSWORD=pass\n");
  EXPECT_EQ(v.url, "http://user%ftppassword%:pass@host/ftp.xml");
  EXPECT_EQ(v.http_username, "user%ftppassword%");
}

TEST_F(UpdaterSettingsTest, BooleansAndNumbers) {
  struct BoolCase {
    std::string ini;
    bool SettingsValues::*field;
    bool expected;
  } bools[] = {
      {"[CONNECTION]\nCHECKCONNECTION=TRUE\n", &SettingsValues::check_connection, true},
      {"[CONNECTION]\nCHECKCONNECTION= True \n", &SettingsValues::check_connection, true},
      {"[CONNECTION]\nCHECKCONNECTION=yes\n", &SettingsValues::check_connection, false},
      {"[CONNECTION]\nCHECKCONNECTION=1\n", &SettingsValues::check_connection, false},
      {"[UPDATER]\nCUSTOMNOTIFY=true\n", &SettingsValues::custom_notify, true},
      {"[UPDATER]\nCUSTOMNOTIFY=\n", &SettingsValues::custom_notify, false},
  };
  for (const auto& c : bools) EXPECT_EQ(Load(c.ini).*c.field, c.expected) << c.ini;

  struct IntCase {
    std::string ini;
    std::int32_t SettingsValues::*field;
    std::int32_t expected;
  } ints[] = {
      {"[UPDATEINFO]\nSERVERTIMEOUT=12000\n", &SettingsValues::server_timeout, 12000},
      {"[UPDATEINFO]\nSERVERTIMEOUT=12abc\n", &SettingsValues::server_timeout, 12},
      {"[UPDATEINFO]\nSERVERTIMEOUT=abc\n", &SettingsValues::server_timeout, 0},
      {"[UPDATEINFO]\nSERVERTIMEOUT=\n", &SettingsValues::server_timeout, 0},
      {"[UPDATEINFO]\nSERVERTIMEOUT=99999999999\n", &SettingsValues::server_timeout, INT32_MAX},
      {"[NOTIFY]\nTITLEFONTSIZE=9\n", &SettingsValues::title_font_size, 9},
      {"[NOTIFY]\nSPEEDFADEIN=3\n", &SettingsValues::speed_fade_in, 3},
      {"[NOTIFY]\nSPEEDFADEOUT=4\n", &SettingsValues::speed_fade_out, 4},
      {"[NOTIFY]\nSHOWTIME=-5\n", &SettingsValues::show_time, -5},
      {"[NOTIFY]\nTRANSPARENCY=128\n", &SettingsValues::transparency, 128},
  };
  for (const auto& c : ints) EXPECT_EQ(Load(c.ini).*c.field, c.expected) << c.ini;
}

TEST_F(UpdaterSettingsTest, ColoursAndRectanglesAreReadFromTheirGroups) {
  const SettingsValues& v = Load(
      "[UPDATER]\nLINKCOLORLINK=R10\nLINKCOLORHOVER=R1,G2,B3\n"
      "[NOTIFY]\nTITLECOLOR=R0,G0,B0\nTRANSPARENTCOLOR=\nTITLERECT=5,6\n"
      "DESCRIPTIONRECT=1,2,3,4\nCLOSERECT=-1,x,7\n");
  EXPECT_EQ(v.link_color_link, 10u + 255u * 256 + 255u * 65536);
  EXPECT_EQ(v.link_color_hover, 1u + 2u * 256 + 3u * 65536);
  EXPECT_EQ(v.title_color, 0u);
  EXPECT_EQ(v.transparent_color, 0xFFFFFFu);
  EXPECT_EQ(v.title_rect, (SettingsRect{5, 6, 0, 0}));
  EXPECT_EQ(v.description_rect, (SettingsRect{1, 2, 3, 4}));
  EXPECT_EQ(v.close_rect, (SettingsRect{-1, 0, 7, 0}));
}

TEST(SettingsSyntax, Colours) {
  struct Case {
    std::string value;
    SettingsColour expected;
  } cases[] = {
      {"R175,G175,B255", 175u + 175u * 256 + 255u * 65536},
      {"R10", 10u + 255u * 256 + 255u * 65536},
      {"", 0xFFFFFFu},
      {"G1,R2,B3", 2u + 1u * 256 + 3u * 65536},
      {"R256,G257,B-1", 0u + 1u * 256 + 255u * 65536},
      {"R 7 ,G8x,B9", 7u + 8u * 256 + 9u * 65536},
      {"R,G,B", 0u},
      {"r1,g2,b3", 0xFFFFFFu},
      {"B", 255u + 255u * 256},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingsColour(c.value), c.expected) << c.value;
}

TEST(SettingsSyntax, Rectangles) {
  struct Case {
    std::string value;
    SettingsRect expected;
  } cases[] = {
      {"0,0,0,0", {0, 0, 0, 0}}, {"5,6", {5, 6, 0, 0}},       {"", {0, 0, 0, 0}},
      {"1,2,3,4", {1, 2, 3, 4}}, {"1,2,3,4,5", {1, 2, 3, 4}}, {" 9, -8 ,x,7", {9, -8, 0, 7}},
      {",,,4", {0, 0, 0, 4}},    {"3,", {3, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingsRect(c.value), c.expected) << c.value;
}

TEST(SettingsSyntax, WebLocations) {
  struct Case {
    const char* location;
    bool web;
  } cases[] = {
      {"http://host/x", true}, {"https://host/x", true}, {"www.host.com/x", true},
      {"httpdocs/x", true},    {"HTTP://host", false},   {" http://host", false},
      {"ftp://host", false},   {"/srv/www", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebLocation(c.location), c.web) << c.location;
}

TEST(SettingsWrite, WritesLowerCaseKeysOverTheUpperCaseOnes) {
  TempFolder temp;
  std::string path =
      temp.Write("settings.ini", "[APPLICATION]\r\nNAME=Tool\r\nVERSION=1.0\r\n[UPDATER]\r\n");
  EXPECT_TRUE(WriteSettingsValue(path, "APPLICATION", "version", "1.1"));
  EXPECT_TRUE(WriteSettingsValue(path, "UPDATER", "language", "deutsch"));
  EXPECT_EQ(temp.Read("settings.ini"),
            "[APPLICATION]\r\nNAME=Tool\r\nversion=1.1\r\n[UPDATER]\r\nlanguage=deutsch\r\n");
  EXPECT_FALSE(WriteSettingsValue(path, "APPLICATION", "version", "1.2\r\n[X]"));
  EXPECT_EQ(ReadIniValue(path, "application", "VERSION", ""), "1.1");
}

TEST(SettingsWrite, CredentialsGoToAPrivateFile) {
  if (!test_support::FilesHaveModeBits()) GTEST_SKIP() << "files carry no mode bits here";
  TempFolder temp;
  std::string path = temp / "settings.ini";
  EXPECT_TRUE(WriteSettingsValue(path, "PROXY", "username", "me", true));
  EXPECT_TRUE(WriteSettingsValue(path, "PROXY", "password", "p w ", true));
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(ReadIniValue(path, "PROXY", "PASSWORD", ""), "p w ");
}

}  // namespace
