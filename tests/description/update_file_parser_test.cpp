#include "updater/description/update_file_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/native_path.h"
#include "tests/support/temp_folder.h"
#include "updater/core/language.h"
#include "updater/core/text.h"
#include "updater/core/updater_log.h"
#include "updater/core/updater_paths.h"
#include "updater/core/updater_settings.h"
#include "updater/description/event_table.h"
#include "updater/description/update_file_data.h"
#include "updater/description/xml_document.h"

namespace {

const std::string kMinimalGeneral = "<GENERAL><VERSION>1.0</VERSION></GENERAL>";

// An update file with GENERAL and the given further nodes.
std::string Wrap(const std::string& body) {
  return "<UPDATEINFO>" + kMinimalGeneral + body + "</UPDATEINFO>";
}

// n copies of a text.
std::string Repeat(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

auto Fields(const CIniData& d) { return std::make_tuple(d.location, d.group, d.key, d.value); }
auto Fields(const CRegistryData& d) { return std::make_tuple(d.type, d.key, d.value); }
auto Fields(const CFeatureData& d) { return std::make_tuple(d.text, d.link); }
auto Fields(const CPopupItemData& d) {
  return std::make_tuple(d.text, d.location, d.parameters, d.bitmap);
}
auto Fields(const CConstantData& d) { return std::make_tuple(d.name, d.value); }
auto Fields(const CShortcutData& d) {
  return std::make_tuple(d.target_file, d.parameters, d.working_directory, d.link_file, d.icon_file,
                         d.description, d.show_mode, d.icon_index);
}
auto Fields(const CSectionData& d) {
  return std::make_tuple(d.name, d.title, d.version, d.description, d.parent, d.url, d.check,
                         d.enabled, d.selected);
}
auto Fields(const CFileData& d) {
  return std::make_tuple(d.name, d.location, d.version, d.date, d.hash, d.check, d.section,
                         d.update_needed);
}

template <typename T>
std::vector<decltype(Fields(std::declval<T>()))> AllFields(const std::vector<T>& records) {
  std::vector<decltype(Fields(std::declval<T>()))> out;
  for (const T& record : records) out.push_back(Fields(record));
  return out;
}

// The action of a file as its record type; fails the test when it is another.
template <typename T>
const T& ActionAt(const CFileData& file, std::size_t index) {
  static const T kNone;
  if (index >= file.actions.size()) {
    ADD_FAILURE() << "no action " << index << " in " << file.name;
    return kNone;
  }
  const T* action = std::get_if<T>(&file.actions[index]);
  if (!action) {
    ADD_FAILURE() << "action " << index << " of " << file.name << " is "
                  << FileActionTypeName(file.actions[index]);
    return kNone;
  }
  return *action;
}

template <typename T>
const T& EventActionAt(std::string_view event, std::size_t index) {
  static const T kNone;
  const CEventData* data = CEventTable::Instance().Find(event);
  if (!data || index >= data->actions.size()) {
    ADD_FAILURE() << "no action " << index << " in " << event;
    return kNone;
  }
  const T* action = std::get_if<T>(&data->actions[index]);
  if (!action) {
    ADD_FAILURE() << "action " << index << " of " << event << " is "
                  << EventActionTypeName(data->actions[index]);
    return kNone;
  }
  return *action;
}

std::vector<std::string> EventTypes(std::string_view event) {
  std::vector<std::string> types;
  for (const auto& action : CEventTable::Instance().Find(event)->actions)
    types.push_back(EventActionTypeName(action));
  return types;
}

class UpdateFileParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CUpdaterSettings::ResetInstance();
    CUpdaterPaths::ResetInstance();
    CUpdaterLog::ResetInstance();
    CLanguage::ResetInstance();
    CUpdateFileData::ResetInstance();
    CEventTable::ResetInstance();

    base_ = temp_.path();
    ASSERT_TRUE(platform::CreateFolders(temp_ / "tmp").ok());
    SystemFolders system;
    system.executable = temp_ / "bin/Velmora Updater";
    system.temp = temp_ / "tmp";
    system.special.program_files = temp_ / "opt";
    system.special.system = temp_ / "usr/lib";
    system.special.user_profile = temp_ / "home";
    system.special.app_data = temp_ / "home/.config";
    system.special.common_app_data = temp_ / "var/lib";
    system.special.start_menu = temp_ / "home/.local/share/applications";
    system.special.desktop = temp_ / "home/Desktop";
    system.special.common_start_menu = temp_ / "usr/share/applications";
    system.special.common_desktop = temp_ / "desktop";
    system.special.windows = temp_ / "etc";
    ASSERT_TRUE(CUpdaterPaths::Instance().Init(system));

    SettingsValues& settings = CUpdaterSettings::Instance().MutableValues();
    settings.name = "Velmora";
    settings.version = "2.5.0.0";
    settings.location = temp_ / "app/velmora.exe";
    settings.url = "https://updates.example.test/velmora/updatefile.xml";
    settings.ftp_username = "bob";
    settings.ftp_password = "secret";
    settings.http_username = "alice";
    ASSERT_TRUE(CUpdaterPaths::Instance().InitUpdaterTemp());

    app_ = Native(base_ + "/app/");
    updater_temp_ = Native(base_ + "/tmp/updater_temp_Velmora/2.5.0.0/");
    ASSERT_EQ(CUpdaterPaths::Instance().Entry(kPathUpdaterTemp), updater_temp_);

    log_path_ = temp_ / "log.txt";
    CUpdaterLog::Instance().Open(log_path_, false);
  }

  void TearDown() override {
    CUpdaterLog::ResetInstance();
    CUpdateFileData::ResetInstance();
    CEventTable::ResetInstance();
    CLanguage::ResetInstance();
    CUpdaterPaths::ResetInstance();
    CUpdaterSettings::ResetInstance();
  }

  static bool Parse(const std::string& xml) {
    CXmlDocument document;
    document.SetDocument(xml);
    return ParseUpdateFile(document);
  }

  // The lines written to the log so far.
  std::vector<std::string> LogLines() const {
    auto bytes = platform::ReadFile(log_path_, 1 << 20);
    std::vector<std::string> lines;
    if (!bytes) return lines;
    std::string text = DecodeTextFile(*bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  static CUpdateFileData& Data() { return CUpdateFileData::Instance(); }

  // Parses the file from empty records and a fresh log: the parse fails with
  // the one line "UPDATEFILE PARSE ERROR: <line>".
  void ExpectParseError(const std::string& xml, const std::string& line) {
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    CEventTable::ResetInstance();
    EXPECT_FALSE(Parse(xml));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"UPDATEFILE PARSE ERROR: " + line});
  }

  TempFolder temp_;
  std::string base_;
  std::string app_;
  std::string updater_temp_;
  std::string log_path_;
};

// A complete file --------------------------------------------------------------

TEST_F(UpdateFileParserTest, CompleteFileIsReadIntoEveryRecord) {
  CXmlDocument document;
  auto bytes = platform::ReadFile(std::string(VELMORA_FIXTURES) + "/update/complete_updatefile.xml",
                                  1 << 20);
  ASSERT_TRUE(bytes);
  document.SetDocument(*bytes);
  ASSERT_TRUE(ParseUpdateFile(document));
  EXPECT_EQ(LogLines(), std::vector<std::string>{});

  const std::string server = "https://updates.example.test/velmora";
  const std::string files = server + "/files/2.5.0.1";
  const CUpdateFileData& data = Data();

  // General values.
  EXPECT_EQ(data.version, "2.5.0.1");
  EXPECT_EQ(data.license, "Terms & conditions of Velmora");
  EXPECT_EQ(data.close_application, CloseApplicationMode::RestartSystemApp);
  EXPECT_TRUE(data.check_separately);
  EXPECT_TRUE(data.enable_rollback);
  EXPECT_FALSE(data.show_errors);
  EXPECT_FALSE(data.self_update);
  EXPECT_TRUE(data.resume_downloads);
  EXPECT_TRUE(data.force_update);
  EXPECT_FALSE(data.shortcuts_ask_user);
  EXPECT_TRUE(data.shortcuts_accepted);
  EXPECT_EQ(data.html_message_url, server + "/news.html");
  EXPECT_EQ(data.html_message_time, -15);

  // Constants, chained ones expanded when defined; empty names and values skipped.
  using Pair = std::tuple<std::string, std::string>;
  EXPECT_EQ(AllFields(data.constants), (std::vector<Pair>{
                                           {"%appversion%", "2.5.0.1"},
                                           {"%product%", "Velmora"},
                                           {"%server%", server},
                                           {"%files%", files},
                                           {"%bindir%", app_ + "bin"},
                                       }));

  EXPECT_EQ(AllFields(data.features), (std::vector<Pair>{{"Faster start", server + "/start.html"},
                                                         {"New Velmora icons", ""}}));

  using Quad = std::tuple<std::string, std::string, std::string, std::string>;
  EXPECT_EQ(
      AllFields(data.popup_items),
      (std::vector<Quad>{
          {"Help", Native(app_ + "help/index.html"), "--page start", server + "/menu/help.bmp"},
          {"Website", "https://www.example.test/", "", ""},
          {"About", "", "", "ftp://bob:secret@ftp.example.test/menu/about.bmp"},
      }));

  // Files: the two of FILES, then the one of the popup bitmaps.
  using FileFields = std::tuple<std::string, std::string, std::string, std::string, std::string,
                                std::string, std::string, bool>;
  EXPECT_EQ(AllFields(data.files),
            (std::vector<FileFields>{
                {"Velmora program", Native(app_ + "bin/velmora.exe"), "2.5.0.1", "2024-05-01",
                 "0123456789abcdef0123456789abcdef", "version", "app", true},
                {"Plugins", app_ + "plugins.zip", "", "", "fedcba9876543210fedcba9876543210",
                 "hash", "plugins", true},
                {"Popup menu bitmaps", "", "", "", "", "hash", "", true},
            }));
  ASSERT_EQ(data.files.size(), 3u);

  const CFileData& program = data.files[0];
  ASSERT_EQ(program.actions.size(), 7u);
  const auto& download = ActionAt<CFileActionDownload>(program, 0);
  EXPECT_EQ(FileActionTypeName(program.actions[0]), "download");
  EXPECT_EQ(download.locations,
            (std::vector<std::string>{files + "/velmora.exe",
                                      "https://mirror.example.test/velmora.exe?user=alice"}));
  EXPECT_EQ(download.destination, updater_temp_ + "velmora.exe");
  EXPECT_TRUE(download.temporary);
  const auto& copy = ActionAt<CFileActionCopy>(program, 1);
  EXPECT_EQ(FileActionTypeName(program.actions[1]), "copy");
  EXPECT_EQ(copy.old_location, updater_temp_ + "velmora.exe");
  EXPECT_EQ(copy.new_location, Native(app_ + "bin/velmora.exe"));
  EXPECT_FALSE(copy.overwrite);
  const auto& remove = ActionAt<CFileActionDelete>(program, 2);
  EXPECT_EQ(FileActionTypeName(program.actions[2]), "delete");
  EXPECT_EQ(remove.location, Native(app_ + "bin/old.dll"));
  EXPECT_TRUE(remove.ask_user);
  const auto& run = ActionAt<CFileActionRun>(program, 3);
  EXPECT_EQ(FileActionTypeName(program.actions[3]), "run");
  EXPECT_EQ(run.location, Native(app_ + "bin/velmora.exe"));
  EXPECT_EQ(run.parameters, "-register C:\\x");
  EXPECT_TRUE(run.wait);
  const auto& unzip = ActionAt<CFileActionUnzip>(program, 4);
  EXPECT_EQ(FileActionTypeName(program.actions[4]), "unzip");
  EXPECT_EQ(unzip.location, updater_temp_ + "plugins.zip");
  EXPECT_EQ(unzip.destination, app_ + "plugins");
  const auto& attributes = ActionAt<CFileActionSetFileAttr>(program, 5);
  EXPECT_EQ(FileActionTypeName(program.actions[5]), "setfileattr");
  EXPECT_EQ(attributes.location, Native(app_ + "bin/velmora.exe"));
  EXPECT_EQ(attributes.attributes, 0x23u);
  const auto& reg = ActionAt<CFileActionRegister>(program, 6);
  EXPECT_EQ(FileActionTypeName(program.actions[6]), "register");
  EXPECT_EQ(reg.location, Native(app_ + "bin/shell.dll"));
  EXPECT_TRUE(reg.ask_user);  // ASKUSER stood before LOCATION

  const CFileData& plugins = data.files[1];
  ASSERT_EQ(plugins.actions.size(), 5u);
  EXPECT_EQ(ActionAt<CFileActionDownload>(plugins, 0).destination,
            Native(updater_temp_ + "downloads/plugins.zip"));
  EXPECT_EQ(ActionAt<CFileActionDownload>(plugins, 1).destination,
            Native(app_ + "docs/readme.txt"));
  const auto& empty_download = ActionAt<CFileActionDownload>(plugins, 2);
  EXPECT_TRUE(empty_download.locations.empty());
  EXPECT_EQ(empty_download.destination, "");
  EXPECT_TRUE(empty_download.temporary);
  EXPECT_EQ(ActionAt<CFileActionSetFileAttr>(plugins, 3).attributes, kFileAttributeNormal);
  EXPECT_TRUE(ActionAt<CFileActionRegister>(plugins, 4).ask_user);

  const CFileData& bitmaps = data.files[2];
  ASSERT_EQ(bitmaps.actions.size(), 2u);
  const auto& help = ActionAt<CFileActionDownload>(bitmaps, 0);
  EXPECT_EQ(help.locations, std::vector<std::string>{server + "/menu/help.bmp"});
  EXPECT_EQ(help.destination, updater_temp_ + "help.bmp");
  EXPECT_TRUE(help.temporary);
  const auto& about = ActionAt<CFileActionDownload>(bitmaps, 1);
  EXPECT_EQ(about.locations,
            std::vector<std::string>{"ftp://bob:secret@ftp.example.test/menu/about.bmp"});
  EXPECT_EQ(about.destination, updater_temp_ + "about.bmp");

  EXPECT_EQ(AllFields(data.ini_items),
            (std::vector<Quad>{
                {app_ + "velmora.ini", "UPDATE", "VERSION", "2.5.0.1"},
                {Native(base_ + "/home/.config/velmora/user.ini"), "Plugins", "Spell", "on"},
            }));

  using Triple = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(AllFields(data.registry_items),
            (std::vector<Triple>{
                {"dword", "HKEY_CURRENT_USER\\Software\\Velmora\\Build", "251"},
                {"string", "HKEY_CURRENT_USER\\Software\\Velmora\\Big", "7"},
                {"binary", "HKEY_CURRENT_USER\\Software\\Velmora\\Blob", "00ff"},
                {"string", "HKEY_CURRENT_USER\\Software\\Velmora\\Path", app_},
            }));

  using ShortcutFields = std::tuple<std::string, std::string, std::string, std::string, std::string,
                                    std::string, std::int32_t, std::int32_t>;
  EXPECT_EQ(AllFields(data.shortcuts),
            (std::vector<ShortcutFields>{
                {Native(app_ + "bin/velmora.exe"), "--start", app_,
                 Native(base_ + "/home/Desktop/Velmora.desktop"), app_ + "velmora.ico",
                 "Start Velmora", kShowMaximized, 2},
                {Native(app_ + "help/index.html"), "", "",
                 Native(base_ + "/home/.local/share/applications/Velmora Help.desktop"),
                 Native(app_ + "help/index.html"), "", kShowMinNoActive, -1},
            }));

  using SectionFields = std::tuple<std::string, std::string, std::string, std::string, std::string,
                                   std::string, bool, bool, bool>;
  EXPECT_EQ(AllFields(data.sections),
            (std::vector<SectionFields>{
                {"app", "Velmora", "2.5.0.1", "The program", "", server + "/app", true, true, true},
                {"plugins", "Plugins", "1.2", "", "app", "", false, true, false},
                {"spell", "Spelling", "1.0", "", "plugins", "", true, false, true},
                {"docs", "Documentation", "3", "", "", "", true, true, true},
            }));

  // Events: values as written (no constants); run actions get the path variables.
  EXPECT_EQ(EventTypes("ONNEWVERSION"), (std::vector<std::string>{"shownotifier", "setmode"}));
  const auto& notifier = EventActionAt<CEventActionShowNotifier>("ONNEWVERSION", 0);
  EXPECT_EQ(notifier.title, "New version");
  EXPECT_EQ(notifier.description, "Version %appversion% is ready");
  EXPECT_EQ(EventActionAt<CEventActionSetMode>("ONNEWVERSION", 1).mode, "full");

  EXPECT_EQ(EventTypes("BEFOREINSTALL"),
            (std::vector<std::string>{"closeapplication", "closeapplication", "skipnexttask"}));
  const auto& close_velmora = EventActionAt<CEventActionCloseApplication>("BEFOREINSTALL", 0);
  EXPECT_EQ(std::tie(close_velmora.title, close_velmora.file_name, close_velmora.ask_user),
            std::make_tuple("Velmora", "velmora.exe", true));
  const auto& close_helper = EventActionAt<CEventActionCloseApplication>("BEFOREINSTALL", 1);
  EXPECT_EQ(std::tie(close_helper.title, close_helper.file_name, close_helper.ask_user),
            std::make_tuple("Helper", "helper.exe", false));

  EXPECT_EQ(EventTypes("AFTERINSTALL"), (std::vector<std::string>{"startnexttask", "run", "run"}));
  const auto& cleanup = EventActionAt<CEventActionRun>("AFTERINSTALL", 1);
  EXPECT_EQ(cleanup.location, Native(app_ + "tools/cleanup.exe"));
  EXPECT_EQ(cleanup.parameters, "/quiet " + Native(base_ + "/tmp/"));
  const auto& starter = EventActionAt<CEventActionRun>("AFTERINSTALL", 2);
  EXPECT_EQ(starter.location, Native(base_ + "/bin/starter"));
  EXPECT_EQ(starter.parameters, "");  // PARAMETERS stood before LOCATION

  EXPECT_EQ(EventTypes("ONCLOSE"), std::vector<std::string>{"close"});
  for (std::string_view name :
       {"ONNONEWVERSION", "BEFOREHTMLMESSAGE", "AFTERHTMLMESSAGE", "BEFORELICENSE", "AFTERLICENSE",
        "BEFORESELECTUPDATE", "AFTERSELECTUPDATE", "BEFOREDOWNLOAD", "AFTERDOWNLOAD",
        "BEFOREROLLBACK", "AFTERROLLBACK"})
    EXPECT_TRUE(CEventTable::Instance().Find(name)->actions.empty()) << name;
}

// The document and GENERAL ------------------------------------------------------

TEST_F(UpdateFileParserTest, MinimalFileTakesTheDefaults) {
  ASSERT_TRUE(Parse("<?xml version=\"1.0\"?>\n" + Wrap("")));
  const CUpdateFileData& data = Data();
  EXPECT_EQ(data.version, "1.0");
  EXPECT_EQ(data.license, "");
  EXPECT_EQ(data.close_application, CloseApplicationMode::DoNotClose);
  EXPECT_FALSE(data.check_separately);
  EXPECT_FALSE(data.enable_rollback);
  EXPECT_TRUE(data.show_errors);
  EXPECT_TRUE(data.self_update);
  EXPECT_TRUE(data.resume_downloads);
  EXPECT_FALSE(data.force_update);
  EXPECT_TRUE(data.shortcuts_ask_user);
  EXPECT_EQ(data.html_message_url, "");
  EXPECT_EQ(data.html_message_time, 0);
  EXPECT_TRUE(data.sections.empty() && data.files.empty() && data.ini_items.empty() &&
              data.registry_items.empty() && data.features.empty() && data.popup_items.empty() &&
              data.shortcuts.empty() && data.constants.empty());
  for (std::size_t i = 0; i < kEventNames.size(); ++i)
    EXPECT_TRUE(CEventTable::Instance().At(i).actions.empty());
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(UpdateFileParserTest, MissingRequiredNodesFailWithTheirLine) {
  struct Case {
    std::string xml;
    std::string line;
  } cases[] = {
      {"", "UPDATEFILE PARSE ERROR: updateinfo node not found"},
      {"<?xml version=\"1.0\"?>", "UPDATEFILE PARSE ERROR: updateinfo node not found"},
      {"<ROOT><UPDATEINFO>" + kMinimalGeneral + "</UPDATEINFO></ROOT>",
       "UPDATEFILE PARSE ERROR: updateinfo node not found"},
      {"<updateinfo>" + kMinimalGeneral + "</updateinfo>",
       "UPDATEFILE PARSE ERROR: updateinfo node not found"},
      {"<UPDATEINFO><FILES/></UPDATEINFO>",
       "UPDATEFILE PARSE ERROR: general information node not found"},
      {"<UPDATEINFO><SETTINGS><GENERAL><VERSION>1</VERSION></GENERAL></SETTINGS></UPDATEINFO>",
       "UPDATEFILE PARSE ERROR: general information node not found"},
      {"<UPDATEINFO><GENERAL><LICENSE>x</LICENSE><FORCEUPDATE>true</FORCEUPDATE></GENERAL>"
       "</UPDATEINFO>",
       "UPDATEFILE PARSE ERROR: general information -> version not found"},
      {"<UPDATEINFO><GENERAL><version>1</version></GENERAL></UPDATEINFO>",
       "UPDATEFILE PARSE ERROR: general information -> version not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_FALSE(Parse(c.xml));
    EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
    // The other GENERAL children are not read once VERSION is missing.
    EXPECT_EQ(Data().license, "");
    EXPECT_FALSE(Data().force_update);
  }
}

TEST_F(UpdateFileParserTest, TopLevelNodesMayStandInAnyOrder) {
  ASSERT_TRUE(
      Parse("<UPDATEINFO><SECTIONS><SECTION name=\"%s%\"/></SECTIONS>"
            "<CONSTANTS><CONSTANT name=\"s\" value=\"main\"/></CONSTANTS>" +
            kMinimalGeneral + "</UPDATEINFO>"));
  ASSERT_EQ(Data().sections.size(), 1u);
  EXPECT_EQ(Data().sections[0].name, "main");
}

TEST_F(UpdateFileParserTest, GeneralBooleansAreTrueOnlyOrFalseOnly) {
  struct Case {
    std::string child;
    std::string text;
    bool CUpdateFileData::*field;
    bool expected;
  } cases[] = {
      {"FORCEUPDATE", "TRUE", &CUpdateFileData::force_update, true},
      {"FORCEUPDATE", "true ", &CUpdateFileData::force_update, false},
      {"FORCEUPDATE", "yes", &CUpdateFileData::force_update, false},
      {"FORCEUPDATE", "", &CUpdateFileData::force_update, false},
      {"CHECKSEPARATELY", "True", &CUpdateFileData::check_separately, true},
      {"ENABLEROLLBACK", "tRUE", &CUpdateFileData::enable_rollback, true},
      {"ENABLEROLLBACK", "1", &CUpdateFileData::enable_rollback, false},
      {"SHOWERRORS", "no", &CUpdateFileData::show_errors, true},
      {"SHOWERRORS", "FALSE", &CUpdateFileData::show_errors, false},
      {"SHOWERRORS", " false", &CUpdateFileData::show_errors, true},
      {"SELFUPDATE", "False", &CUpdateFileData::self_update, false},
      {"SELFUPDATE", "", &CUpdateFileData::self_update, true},
      {"RESUMEDOWNLOADS", "false", &CUpdateFileData::resume_downloads, false},
      {"RESUMEDOWNLOADS", "0", &CUpdateFileData::resume_downloads, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child + "=" + c.text);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse("<UPDATEINFO><GENERAL><" + c.child + ">" + c.text + "</" + c.child +
                      "><VERSION>1</VERSION></GENERAL></UPDATEINFO>"));
    EXPECT_EQ(Data().*c.field, c.expected);
  }
}

TEST_F(UpdateFileParserTest, CloseApplicationTable) {
  struct Case {
    std::string text;
    CloseApplicationMode mode;
  } cases[] = {
      {"true", CloseApplicationMode::Close},
      {"TRUE", CloseApplicationMode::Close},
      {"false", CloseApplicationMode::DoNotClose},
      {"reboot", CloseApplicationMode::DoNotClose},
      {"", CloseApplicationMode::DoNotClose},
      {"restart", CloseApplicationMode::Restart},
      {"RestartSystem", CloseApplicationMode::RestartSystem},
      {"RESTARTSYSTEMAPP", CloseApplicationMode::RestartSystemApp},
      {"User", CloseApplicationMode::User},
      {" user", CloseApplicationMode::DoNotClose},
      {"%mode%", CloseApplicationMode::Restart},  // substituted first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(
        "<UPDATEINFO><CONSTANTS><CONSTANT name=\"mode\" value=\"Restart\"/></CONSTANTS><GENERAL>"
        "<VERSION>1</VERSION><CLOSEAPPLICATION>" +
        c.text + "</CLOSEAPPLICATION></GENERAL></UPDATEINFO>"));
    EXPECT_EQ(Data().close_application, c.mode);
  }
}

TEST_F(UpdateFileParserTest, TextsAndAttributesAreDecoded) {
  ASSERT_TRUE(Parse(
      "<UPDATEINFO><CONSTANTS><CONSTANT name=\"a&amp;b\" value=\"&lt;x&#65;&#x42;\"/></CONSTANTS>"
      "<GENERAL><VERSION> 1.0 </VERSION><LICENSE>\n  Line one &amp; two\n  <b>bold</b>\n"
      "</LICENSE></GENERAL></UPDATEINFO>"));
  EXPECT_EQ(Data().version, " 1.0 ");
  // References are decoded; markup other than CDATA stays as written.
  EXPECT_EQ(Data().license, "\n  Line one & two\n  <b>bold</b>\n");
  ASSERT_EQ(Data().constants.size(), 1u);
  EXPECT_EQ(Fields(Data().constants[0]), std::make_tuple("%a&b%", "<xAB"));
}

// Every reader of element text gets the decoded value: references and CDATA.
TEST_F(UpdateFileParserTest, ElementTextIsDecodedInEveryReader) {
  ASSERT_TRUE(
      Parse("<UPDATEINFO><GENERAL><VERSION><![CDATA[2.0]]></VERSION></GENERAL>"
            "<FILES><FILE name=\"f\"><ACTION type=\"download\">"
            "<LOCATION>https://h/f.zip?a=1&amp;b=2</LOCATION>"
            "<LOCATION><![CDATA[https://h/f.zip?a=1&b=3]]></LOCATION></ACTION>"
            "<ACTION type=\"copy\"><OLDLOCATION>%app%a&amp;b.txt</OLDLOCATION>"
            "<NEWLOCATION>%app%c&#38;d.txt</NEWLOCATION></ACTION></FILE></FILES>"
            "<INI><ITEM><LOCATION>%app%x.ini</LOCATION><GROUP>G&amp;H</GROUP><KEY>K</KEY>"
            "<VALUE>&lt;v&gt;</VALUE></ITEM></INI>"
            "<EVENTS><ONCLOSE><ACTION type=\"run\"><LOCATION>%app%run&amp;go</LOCATION>"
            "<PARAMETERS>-a &quot;x&quot;</PARAMETERS></ACTION>"
            "<ACTION type=\"closeapplication\"><TITLE>A &amp; B</TITLE><FILENAME>a&amp;b</FILENAME>"
            "<ASKUSER><![CDATA[false]]></ASKUSER></ACTION></ONCLOSE></EVENTS></UPDATEINFO>"));
  EXPECT_EQ(Data().version, "2.0");
  ASSERT_EQ(Data().files.size(), 1u);
  const auto& download = ActionAt<CFileActionDownload>(Data().files[0], 0);
  EXPECT_EQ(download.locations,
            (std::vector<std::string>{"https://h/f.zip?a=1&b=2", "https://h/f.zip?a=1&b=3"}));
  const auto& copy = ActionAt<CFileActionCopy>(Data().files[0], 1);
  EXPECT_EQ(copy.old_location, app_ + "a&b.txt");
  EXPECT_EQ(copy.new_location, app_ + "c&d.txt");
  ASSERT_EQ(Data().ini_items.size(), 1u);
  EXPECT_EQ(Fields(Data().ini_items[0]), std::make_tuple(app_ + "x.ini", "G&H", "K", "<v>"));
  const auto& run = EventActionAt<CEventActionRun>("ONCLOSE", 0);
  EXPECT_EQ(run.location, app_ + "run&go");
  EXPECT_EQ(run.parameters, "-a \"x\"");
  const auto& close = EventActionAt<CEventActionCloseApplication>("ONCLOSE", 1);
  EXPECT_EQ(close.title, "A & B");
  EXPECT_EQ(close.file_name, "a&b");
  EXPECT_FALSE(close.ask_user);
}

// Doubled slashes are collapsed in file-system paths only.
TEST_F(UpdateFileParserTest, WebAddressesKeepEveryCharacter) {
  ASSERT_TRUE(Parse(
      Wrap("<FILES><FILE name=\"f\"><ACTION type=\"download\">"
           "<LOCATION>https://cdn/dl//f.zip?token=ab//cd</LOCATION>"
           "<LOCATION>ftp://user@mirror//pub/f.zip</LOCATION></ACTION>"
           "<ACTION type=\"delete\"><LOCATION>%app%sub//old.txt</LOCATION></ACTION></FILE></FILES>"
           "<EVENTS><ONCLOSE><ACTION type=\"run\"><LOCATION>https://h//page</LOCATION>"
           "</ACTION></ONCLOSE></EVENTS>")));
  ASSERT_EQ(Data().files.size(), 1u);
  EXPECT_EQ(ActionAt<CFileActionDownload>(Data().files[0], 0).locations,
            (std::vector<std::string>{"https://cdn/dl//f.zip?token=ab//cd",
                                      "ftp://user@mirror//pub/f.zip"}));
  EXPECT_EQ(ActionAt<CFileActionDelete>(Data().files[0], 1).location, Native(app_ + "sub/old.txt"));
  EXPECT_EQ(EventActionAt<CEventActionRun>("ONCLOSE", 0).location, "https://h//page");
}

// A version with a control character cannot be compared or written back.
TEST_F(UpdateFileParserTest, AVersionWithAControlCharacterFailsTheParse) {
  const std::string line = "general information -> version holds a control character";
  for (const std::string& version :
       {std::string("2.0\n"), std::string("\r\n2.0"), std::string("2.\t0"), std::string("2.0&#10;"),
        std::string("2.0&#x7F;"), std::string("<![CDATA[2.0\n]]>")}) {
    SCOPED_TRACE(version);
    ExpectParseError(
        "<UPDATEINFO><GENERAL><VERSION>" + version + "</VERSION></GENERAL></UPDATEINFO>", line);
    EXPECT_EQ(Data().version, "");
  }
  // Through a constant as well.
  ExpectParseError(
      "<UPDATEINFO><CONSTANTS><CONSTANT name=\"v\" value=\"2.0&#13;\"/></CONSTANTS>"
      "<GENERAL><VERSION>%v%</VERSION></GENERAL></UPDATEINFO>",
      line);
}

// Constants ---------------------------------------------------------------------

TEST_F(UpdateFileParserTest, ConstantNamesGetTheirPercentSigns) {
  struct Case {
    std::string name;
    std::string stored;
  } cases[] = {
      {"abc", "%abc%"},  {"%abc", "%abc%"}, {"abc%", "%abc%"}, {"%abc%", "%abc%"},
      {"%a%b", "%a%b%"}, {"a%b", "%a%b%"},  {"%", "%%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(
        Parse(Wrap("<CONSTANTS><CONSTANT name=\"" + c.name + "\" value=\"v\"/></CONSTANTS>")));
    ASSERT_EQ(Data().constants.size(), 1u);
    EXPECT_EQ(Data().constants[0].name, c.stored);
  }
}

TEST_F(UpdateFileParserTest, ConstantsExpandInDefinitionOrder) {
  ASSERT_TRUE(
      Parse("<UPDATEINFO><CONSTANTS>"
            "<CONSTANT name=\"ver\" value=\"1.0\"/>"
            "<CONSTANT name=\"none\" value=\"\"/>"
            "<CONSTANT name=\"dir\" value=\"%app%data\"/>"
            "<CONSTANT name=\"dup\" value=\"first\"/>"
            "<CONSTANT name=\"dup\" value=\"second\"/>"
            "<CONSTANT name=\"early\" value=\"[%late%]\"/>"
            "<CONSTANT name=\"late\" value=\"L\"/>"
            "<CONSTANT name=\"self\" value=\"%self%%self%\"/>"
            "</CONSTANTS><GENERAL><VERSION>%ver% %none% %dir% %dup% %early% %self% %temp%</VERSION>"
            "</GENERAL></UPDATEINFO>"));
  EXPECT_EQ(Data().constants.size(), 7u);
  // A later constant applies to text an earlier one inserted; the earlier of
  // two equal names replaces first; a constant is not applied to its own text.
  EXPECT_EQ(Data().version,
            "1.0 %none% " + app_ + "data first [L] %self%%self% " + Native(base_ + "/tmp/"));
}

TEST(ExpandValueTest, UrlValuesAreRecognised) {
  struct Case {
    std::string text;
    bool url;
  } cases[] = {
      {"http://a/b", true}, {"HTTPS://a", true}, {"ftp://a", true},   {"www.example.test", true},
      {"file://x", true},   {"%app%x", false},   {"C:\\x\\y", false}, {"httpd.conf", true},
      {"/opt/x", false},    {"", false},         {"a://b", true},     {"fTp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUrlValue(c.text), c.url) << c.text;
}

TEST_F(UpdateFileParserTest, PathValuesReadBackslashesAsSeparators) {
  // A text keeps its backslashes; where they are the platform's separator,
  // doubled ones are collapsed like in any path.
  const bool collapsed = platform::PathSeparator() == '\\';
  struct Case {
    std::string raw;
    std::string path;  // ExpandPathValue
    std::string text;  // ExpandValue
  } cases[] = {
      {"%app%\\bin\\x.exe", Native(app_ + "bin/x.exe"),
       app_ + (collapsed ? "bin\\x.exe" : "\\bin\\x.exe")},
      {"%app%bin\\x.exe", Native(app_ + "bin/x.exe"), app_ + "bin\\x.exe"},
      {"sub\\\\dir\\f", Native("sub/dir/f"), collapsed ? "sub\\dir\\f" : "sub\\\\dir\\f"},
      {"https://host/a\\b.zip", "https://host/a\\b.zip", "https://host/a\\b.zip"},
      {"www.host.test\\x", "www.host.test\\x", "www.host.test\\x"},
      {"%updateserverfile%", "updatefile.xml", "updatefile.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(ExpandPathValue(c.raw), c.path);
    EXPECT_EQ(ExpandValue(c.raw), c.text);
  }
}

// General nodes -----------------------------------------------------------------

TEST_F(UpdateFileParserTest, HtmlMessageTimeReadsLikeAtoi) {
  struct Case {
    std::string time;
    std::int32_t value;
  } cases[] = {{"<TIME>12</TIME>", 12},
               {"<TIME> +7s</TIME>", 7},
               {"<TIME>x1</TIME>", 0},
               {"<TIME/>", 0},
               {"", 0},
               {"<TIME>-3</TIME>", -3},
               {"<TIME>99999999999</TIME>", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(Wrap("<HTMLMESSAGE>" + c.time + "<URL>u</URL></HTMLMESSAGE>")));
    EXPECT_EQ(Data().html_message_time, c.value);
    EXPECT_EQ(Data().html_message_url, "u");
  }
}

TEST_F(UpdateFileParserTest, AtMostFiveFeaturesWithText) {
  std::string features;
  features += "<FEATURE><LINK>no text</LINK></FEATURE>";
  for (int i = 1; i <= 6; ++i)
    features += "<FEATURE><TEXT>f" + std::to_string(i) + "</TEXT></FEATURE>";
  ASSERT_TRUE(Parse(Wrap("<FEATURES>" + features + "</FEATURES>")));
  ASSERT_EQ(Data().features.size(), kMaxFeatures);
  EXPECT_EQ(Data().features[0].text, "f1");
  EXPECT_EQ(Data().features[4].text, "f5");
}

TEST_F(UpdateFileParserTest, PopupMenuWithoutBitmapsStillAddsTheBitmapFile) {
  ASSERT_TRUE(
      Parse(Wrap("<POPUPMENU><ITEM><TEXT>a</TEXT></ITEM><ITEM><TEXT>b</TEXT></ITEM></POPUPMENU>")));
  EXPECT_EQ(Data().popup_items.size(), 2u);
  ASSERT_EQ(Data().files.size(), 1u);
  EXPECT_EQ(Fields(Data().files[0]),
            std::make_tuple("Popup menu bitmaps", "", "", "", "", "hash", "", true));
  EXPECT_TRUE(Data().files[0].actions.empty());
}

TEST_F(UpdateFileParserTest, PopupMenuKeepsTenItemsAndNeedsTexts) {
  std::string items;
  for (int i = 0; i < 12; ++i) items += "<ITEM><TEXT>i" + std::to_string(i) + "</TEXT></ITEM>";
  ASSERT_TRUE(Parse(Wrap("<POPUPMENU>" + items + "</POPUPMENU>")));
  EXPECT_EQ(Data().popup_items.size(), kMaxPopupItems);

  CUpdateFileData::ResetInstance();
  EXPECT_FALSE(Parse(Wrap(
      "<POPUPMENU><ITEM><TEXT>a</TEXT></ITEM><ITEM><LOCATION>x</LOCATION></ITEM></POPUPMENU>")));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"UPDATEFILE PARSE ERROR: popup text not found"});
  EXPECT_EQ(Data().popup_items.size(), 1u);  // stored before the failure
  EXPECT_TRUE(Data().files.empty());
}

TEST_F(UpdateFileParserTest, EventEdgeCases) {
  ASSERT_TRUE(Parse(
      Wrap("<EVENTS>"
           "<ONCLOSE><ACTION type=\"close\"/></ONCLOSE>"
           "<ONCLOSE><ACTION type=\"skipnexttask\"/></ONCLOSE>"
           "<onclose><ACTION type=\"startnexttask\"/></onclose>"
           "<AFTERDOWNLOAD><ACTION type=\"Run\"/><ACTION type=\" run\"/><ACTION type=\"run\"/>"
           "<ACTION type=\"closeapplication\"/><ACTION type=\"shownotifier\"/>"
           "<ACTION type=\"setmode\"/></AFTERDOWNLOAD>"
           "<BEFOREDOWNLOAD><ACTION type=\"closeapplication\"><ASKUSER>False</ASKUSER></ACTION>"
           "</BEFOREDOWNLOAD>"
           "</EVENTS>")));
  EXPECT_EQ(EventTypes("ONCLOSE"), std::vector<std::string>{"close"});
  EXPECT_EQ(EventTypes("AFTERDOWNLOAD"),
            (std::vector<std::string>{"run", "closeapplication", "shownotifier", "setmode"}));
  const auto& run = EventActionAt<CEventActionRun>("AFTERDOWNLOAD", 0);
  EXPECT_EQ(run.location, "");
  EXPECT_EQ(run.parameters, "");
  const auto& close = EventActionAt<CEventActionCloseApplication>("AFTERDOWNLOAD", 1);
  EXPECT_EQ(std::tie(close.title, close.file_name, close.ask_user), std::make_tuple("", "", true));
  EXPECT_FALSE(EventActionAt<CEventActionCloseApplication>("BEFOREDOWNLOAD", 0).ask_user);
  EXPECT_EQ(CEventTable::Instance().Find("onclose"), nullptr);
}

// Sections ----------------------------------------------------------------------

TEST_F(UpdateFileParserTest, SectionChecksAndNesting) {
  ASSERT_TRUE(Parse(
      Wrap("<SECTIONS><SECTION name=\"app\"><SECTION name=\"plugins\" check=\"False\"/></SECTION>"
           "<OTHER><SECTION name=\"hidden\"/></OTHER>"
           "<SECTION name=\"x\" check=\"no\" enabled=\"FALSE\"/></SECTIONS>")));
  using Row = std::tuple<std::string, std::string, bool, bool, bool>;
  std::vector<Row> rows;
  for (const CSectionData& s : Data().sections)
    rows.emplace_back(s.name, s.parent, s.check, s.enabled, s.selected);
  EXPECT_EQ(rows, (std::vector<Row>{{"app", "", true, true, true},
                                    {"plugins", "app", false, true, false},
                                    {"x", "", true, false, true}}));
}

std::string NestedSections(std::size_t depth) {
  std::string xml;
  for (std::size_t i = 0; i < depth; ++i) xml += "<SECTION name=\"s" + std::to_string(i) + "\">";
  for (std::size_t i = 0; i < depth; ++i) xml += "</SECTION>";
  return "<SECTIONS>" + xml + "</SECTIONS>";
}

TEST_F(UpdateFileParserTest, SectionNestingIsBounded) {
  ASSERT_TRUE(Parse(Wrap(NestedSections(kMaxSectionDepth))));
  ASSERT_EQ(Data().sections.size(), kMaxSectionDepth);
  EXPECT_EQ(Data().sections.back().parent, "s" + std::to_string(kMaxSectionDepth - 2));

  for (std::size_t depth : {kMaxSectionDepth + 1, std::size_t{10000}}) {
    SCOPED_TRACE(depth);
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_FALSE(Parse(Wrap(NestedSections(depth))));
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"UPDATEFILE PARSE ERROR: sections nested too deeply"});
    EXPECT_EQ(Data().sections.size(), kMaxSectionDepth);
  }
}

// Files and their actions --------------------------------------------------------

TEST_F(UpdateFileParserTest, ActionTypesAreLowerCasedAndUnknownOnesIgnored) {
  ASSERT_TRUE(Parse(
      Wrap("<FILES><FILE name=\"f\"><ACTION type=\"DOWNLOAD\"><LOCATION>http://h/a.zip</LOCATION>"
           "</ACTION><ACTION type=\"move\"/><ACTION type=\"%kind%\"><LOCATION>x</LOCATION></ACTION>"
           "</FILE></FILES><CONSTANTS><CONSTANT name=\"kind\" value=\"Delete\"/></CONSTANTS>")));
  ASSERT_EQ(Data().files.size(), 1u);
  ASSERT_EQ(Data().files[0].actions.size(), 2u);
  EXPECT_EQ(FileActionTypeName(Data().files[0].actions[0]), "download");
  EXPECT_EQ(FileActionTypeName(Data().files[0].actions[1]), "delete");
}

TEST_F(UpdateFileParserTest, MissingRequiredChildrenFailTheParse) {
  auto file = [](const std::string& type, const std::string& children) {
    return Wrap("<FILES><FILE name=\"ok\"/><FILE name=\"bad\"><ACTION type=\"" + type + "\">" +
                children + "</ACTION></FILE></FILES>");
  };
  struct Case {
    std::string xml;
    std::string line;
    std::size_t files;  // stored before the failure
  } cases[] = {
      {file("copy", "<NEWLOCATION>n</NEWLOCATION>"), "file copy old location not found", 1},
      {file("copy", ""), "file copy old location not found", 1},
      {file("copy", "<OLDLOCATION>o</OLDLOCATION>"), "file copy new location not found", 1},
      {file("delete", "<ASKUSER>true</ASKUSER>"), "file delete location not found", 1},
      {file("run", "<PARAMETERS>p</PARAMETERS>"), "file run (execute) location not found", 1},
      {file("unzip", "<DESTINATION>d</DESTINATION>"), "file unzip location not found", 1},
      {file("unzip", "<LOCATION>l</LOCATION>"), "file unzip destination not found", 1},
      {file("setfileattr", "<ATTRIBUTES>hidden</ATTRIBUTES>"),
       "file set attributes location not found", 1},
      {file("register", "<location>l</location>"), "file register location not found", 1},
      {Wrap("<INI><ITEM><LOCATION>a</LOCATION><GROUP>g</GROUP><KEY>k</KEY><VALUE>v</VALUE></ITEM>"
            "<ITEM><LOCATION>a</LOCATION><KEY>k</KEY><VALUE>v</VALUE></ITEM></INI>"),
       "ini group not found", 0},
      {Wrap("<INI><ITEM><GROUP>g</GROUP></ITEM></INI>"), "ini location not found", 0},
      {Wrap("<INI><ITEM><LOCATION>a</LOCATION><GROUP>g</GROUP></ITEM></INI>"), "ini key not found",
       0},
      {Wrap("<INI><ITEM><LOCATION>a</LOCATION><GROUP>g</GROUP><KEY>k</KEY></ITEM></INI>"),
       "ini value not found", 0},
      {Wrap("<REGISTRY><ITEM><VALUE>v</VALUE></ITEM></REGISTRY>"), "registry key not found", 0},
      {Wrap("<REGISTRY><ITEM><KEY>k</KEY></ITEM></REGISTRY>"), "registry value not found", 0},
      {Wrap("<SHORTCUTS><SHORTCUT><LINKFILE>l</LINKFILE></SHORTCUT></SHORTCUTS>"),
       "shortcut targetfile not found", 0},
      {Wrap("<SHORTCUTS><SHORTCUT><TARGETFILE>t</TARGETFILE></SHORTCUT></SHORTCUTS>"),
       "shortcut linkfile not found", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_FALSE(Parse(c.xml));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"UPDATEFILE PARSE ERROR: " + c.line});
    EXPECT_EQ(Data().files.size(), c.files);
  }
  // Records stored before the failure stay.
  CUpdateFileData::ResetInstance();
  EXPECT_FALSE(Parse(
      Wrap("<INI><ITEM><LOCATION>a</LOCATION><GROUP>g</GROUP><KEY>k</KEY><VALUE>v</VALUE></ITEM>"
           "<ITEM><LOCATION>a</LOCATION></ITEM></INI>")));
  EXPECT_EQ(Data().ini_items.size(), 1u);
}

// Every registry write costs the depth of its key; a key of 64 levels below
// the root and 2048 bytes is the most an item may name.
TEST_F(UpdateFileParserTest, RegistryKeysAreBoundedInDepthAndLength) {
  auto item = [](const std::string& key) {
    return Wrap("<REGISTRY><ITEM><KEY>" + key + "</KEY><VALUE>v</VALUE></ITEM></REGISTRY>");
  };
  auto levels = [](std::size_t n, const std::string& part) {
    std::string key = "HKEY_CURRENT_USER";
    for (std::size_t i = 0; i < n; ++i) key += "\\" + part;
    return key + "\\Name";
  };
  struct Case {
    std::string key;
    std::string error;  // "" accepted
  } cases[] = {
      {levels(64, "k"), ""},
      {levels(65, "k"), "registry key too deep"},
      {levels(500, "k"), "registry key too deep"},
      {levels(1, std::string(2048 - 23, 'x')), ""},
      {levels(1, std::string(2049 - 23, 'x')), "registry key too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.size());
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_EQ(Parse(item(c.key)), c.error.empty());
    if (c.error.empty()) {
      ASSERT_EQ(Data().registry_items.size(), 1u);
      EXPECT_EQ(Data().registry_items[0].key, c.key);
    } else {
      EXPECT_EQ(LogLines(), std::vector<std::string>{"UPDATEFILE PARSE ERROR: " + c.error});
      EXPECT_TRUE(Data().registry_items.empty());
    }
  }
}

// The actions of one FILE holding a single ACTION.
const CFileData& OnlyFile() {
  static const CFileData kNone;
  const auto& files = CUpdateFileData::Instance().files;
  if (files.size() != 1 || files[0].actions.size() != 1) {
    ADD_FAILURE() << "expected one file with one action";
    return kNone;
  }
  return files[0];
}

std::string OneAction(const std::string& type, const std::string& children) {
  return Wrap("<FILES><FILE name=\"f\"><ACTION type=\"" + type + "\">" + children +
              "</ACTION></FILE></FILES>");
}

TEST_F(UpdateFileParserTest, ActionBooleansFollowTheirRules) {
  struct Case {
    std::string type;
    std::string children;
    std::function<bool(const CFileData&)> value;
    bool expected;
  } cases[] = {
      {"copy", "<OLDLOCATION>o</OLDLOCATION><NEWLOCATION>n</NEWLOCATION><OVERWRITE>yes</OVERWRITE>",
       [](const CFileData& f) { return ActionAt<CFileActionCopy>(f, 0).overwrite; }, false},
      {"copy",
       "<OLDLOCATION>o</OLDLOCATION><NEWLOCATION>n</NEWLOCATION><OVERWRITE>TRUE</OVERWRITE>",
       [](const CFileData& f) { return ActionAt<CFileActionCopy>(f, 0).overwrite; }, true},
      {"copy", "<OLDLOCATION>o</OLDLOCATION><NEWLOCATION>n</NEWLOCATION>",
       [](const CFileData& f) { return ActionAt<CFileActionCopy>(f, 0).overwrite; }, false},
      {"run", "<LOCATION>l</LOCATION><WAIT>yes</WAIT>",
       [](const CFileData& f) { return ActionAt<CFileActionRun>(f, 0).wait; }, true},
      {"run", "<LOCATION>l</LOCATION><WAIT>False</WAIT>",
       [](const CFileData& f) { return ActionAt<CFileActionRun>(f, 0).wait; }, false},
      {"run", "<LOCATION>l</LOCATION>",
       [](const CFileData& f) { return ActionAt<CFileActionRun>(f, 0).wait; }, false},
      {"delete", "<ASKUSER>true</ASKUSER><LOCATION>l</LOCATION>",
       [](const CFileData& f) { return ActionAt<CFileActionDelete>(f, 0).ask_user; }, true},
      {"delete", "<LOCATION>l</LOCATION>",
       [](const CFileData& f) { return ActionAt<CFileActionDelete>(f, 0).ask_user; }, false},
      {"register", "<ASKUSER>false</ASKUSER><LOCATION>l</LOCATION>",
       [](const CFileData& f) { return ActionAt<CFileActionRegister>(f, 0).ask_user; }, true},
      {"register", "<LOCATION>l</LOCATION><ASKUSER>FALSE</ASKUSER>",
       [](const CFileData& f) { return ActionAt<CFileActionRegister>(f, 0).ask_user; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + ": " + c.children);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(OneAction(c.type, c.children)));
    EXPECT_EQ(c.value(OnlyFile()), c.expected);
  }
}

TEST_F(UpdateFileParserTest, FileAttributesAreWordsFound) {
  struct Case {
    std::string children;
    std::uint32_t attributes;
  } cases[] = {
      {"", 0x80},
      {"<ATTRIBUTES/>", 0},
      {"<ATTRIBUTES>readonly, hidden</ATTRIBUTES>", 0x3},
      {"<ATTRIBUTES>SYSTEM|Archive|compressed</ATTRIBUTES>", 0x824},
      {"<ATTRIBUTES>notreadonlyatall</ATTRIBUTES>", 0x1},
      {"<ATTRIBUTES>normal</ATTRIBUTES>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(OneAction("setfileattr", "<LOCATION>l</LOCATION>" + c.children)));
    EXPECT_EQ(ActionAt<CFileActionSetFileAttr>(OnlyFile(), 0).attributes, c.attributes);
  }
}

TEST_F(UpdateFileParserTest, DownloadDestinations) {
  struct Case {
    std::string children;
    std::vector<std::string> locations;
    std::string destination;
  } cases[] = {
      {"<LOCATION>http://h/a/one.zip</LOCATION><LOCATION>http://m/two.zip</LOCATION>",
       {"http://h/a/one.zip", "http://m/two.zip"},
       updater_temp_ + "one.zip"},
      {"<LOCATION>http://h/one.zip</LOCATION><DESTINATION></DESTINATION>",
       {"http://h/one.zip"},
       updater_temp_ + "one.zip"},
      {"<DESTINATION>bare.zip</DESTINATION><LOCATION>http://h/one.zip</LOCATION>",
       {"http://h/one.zip"},
       updater_temp_ + "bare.zip"},
      {"<LOCATION>http://h/one.zip</LOCATION><DESTINATION>sub\\folder</DESTINATION>",
       {"http://h/one.zip"},
       Native(updater_temp_ + "sub/folder/one.zip")},
      {"<LOCATION>http://h/one.zip</LOCATION><DESTINATION>%app%\\plugins\\</DESTINATION>",
       {"http://h/one.zip"},
       Native(app_ + "plugins/one.zip")},
      {"<LOCATION>http://h/one.zip</LOCATION><DESTINATION>%app%x.v2\\file</DESTINATION>",
       {"http://h/one.zip"},
       Native(app_ + "x.v2/file/one.zip")},
      {"<LOCATION>http://h/one.zip</LOCATION><DESTINATION>%app%new.bin</DESTINATION>",
       {"http://h/one.zip"},
       app_ + "new.bin"},
      {"<LOCATION>http://%httpusername%@h/README</LOCATION>",
       {"http://alice@h/README"},
       updater_temp_ + "README"},
      {"<DESTINATION>%app%x.zip</DESTINATION>", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(OneAction("download", c.children)));
    const auto& download = ActionAt<CFileActionDownload>(OnlyFile(), 0);
    EXPECT_EQ(download.locations, c.locations);
    EXPECT_EQ(download.destination, c.destination);
    EXPECT_TRUE(download.temporary);
  }
}

TEST_F(UpdateFileParserTest, Sha256DigestsOfFilesAndDownloads) {
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string other = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  ASSERT_TRUE(Parse(Wrap("<FILES><FILE name=\"f\" hash=\"h\" sha256=\"" + digest +
                         "\"><ACTION type=\"download\" sha256=\"" + other +
                         "\"><LOCATION>http://h/f</LOCATION></ACTION></FILE></FILES>")));
  EXPECT_EQ(OnlyFile().sha256, digest);
  EXPECT_EQ(OnlyFile().hash, "h");
  EXPECT_EQ(ActionAt<CFileActionDownload>(OnlyFile(), 0).sha256, other);

  // Absent or empty: no digest.
  CUpdateFileData::ResetInstance();
  ASSERT_TRUE(
      Parse(Wrap("<FILES><FILE name=\"f\" sha256=\"\"><ACTION type=\"download\">"
                 "<LOCATION>http://h/f</LOCATION></ACTION></FILE></FILES>")));
  EXPECT_EQ(OnlyFile().sha256, "");
  EXPECT_EQ(ActionAt<CFileActionDownload>(OnlyFile(), 0).sha256, "");

  for (const std::string& bad : {digest.substr(1), digest + "0", "BA" + digest.substr(2),
                                 digest.substr(1) + "g", " " + digest.substr(1)}) {
    SCOPED_TRACE(bad);
    ExpectParseError(Wrap("<FILES><FILE name=\"f\" sha256=\"" + bad + "\"/></FILES>"),
                     "FILE sha256 is not 64 lower-case hexadecimal digits");
    ExpectParseError(Wrap("<FILES><FILE name=\"f\"><ACTION type=\"download\" sha256=\"" + bad +
                          "\"><LOCATION>http://h/f</LOCATION></ACTION></FILE></FILES>"),
                     "download ACTION sha256 is not 64 lower-case hexadecimal digits");
  }
}

TEST_F(UpdateFileParserTest, RegistryTypes) {
  struct Case {
    std::string type;
    std::string stored;
  } cases[] = {{"DWORD", "dword"}, {"qword", "string"}, {"Binary", "binary"},
               {"", "string"},     {"%t%", "string"},   {"string", "string"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(Wrap("<REGISTRY><ITEM type=\"" + c.type +
                           "\"><KEY>k</KEY><VALUE>v</VALUE></ITEM></REGISTRY>")));
    ASSERT_EQ(Data().registry_items.size(), 1u);
    EXPECT_EQ(Data().registry_items[0].type, c.stored);
  }
}

TEST_F(UpdateFileParserTest, ShortcutDefaultsAndShowModes) {
  struct Case {
    std::string children;
    std::int32_t show_mode;
    std::int32_t icon_index;
  } cases[] = {
      {"", kShowNormal, 0},
      {"<SHOWMODE>sw_showmaximized</SHOWMODE>", kShowMaximized, 0},
      {"<SHOWMODE>SW_SHOWMINNOACTIVE</SHOWMODE><ICONINDEX> 12</ICONINDEX>", kShowMinNoActive, 12},
      {"<SHOWMODE>SW_HIDE</SHOWMODE><ICONINDEX>abc</ICONINDEX>", kShowNormal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    CUpdateFileData::ResetInstance();
    ASSERT_TRUE(Parse(
        Wrap("<SHORTCUTS "
             "askuser=\"no\"><SHORTCUT><TARGETFILE>%app%v.exe</TARGETFILE><LINKFILE>l</LINKFILE>" +
             c.children + "</SHORTCUT></SHORTCUTS>")));
    ASSERT_EQ(Data().shortcuts.size(), 1u);
    const CShortcutData& shortcut = Data().shortcuts[0];
    EXPECT_EQ(shortcut.icon_file, app_ + "v.exe");
    EXPECT_EQ(shortcut.show_mode, c.show_mode);
    EXPECT_EQ(shortcut.icon_index, c.icon_index);
    EXPECT_TRUE(Data().shortcuts_ask_user);
  }
}

// Capacities ----------------------------------------------------------------------

TEST_F(UpdateFileParserTest, FullListsFailTheParse) {
  struct Case {
    std::string name;
    std::function<std::string(std::size_t)> xml;  // an update file with n entries
    std::size_t capacity;
    std::string line;
  } cases[] = {
      {"files", [](std::size_t n) { return Wrap("<FILES>" + Repeat("<FILE/>", n) + "</FILES>"); },
       kMaxFiles, "too many files"},
      {"files with popup bitmaps",
       [](std::size_t n) {
         return Wrap("<FILES>" + Repeat("<FILE/>", n - 1) +
                     "</FILES><POPUPMENU><ITEM><TEXT>t</TEXT></ITEM></POPUPMENU>");
       },
       kMaxFiles, "too many files"},
      {"file actions",
       [](std::size_t n) {
         return Wrap("<FILES><FILE>" + Repeat("<ACTION type=\"download\"/>", n) +
                     "</FILE></FILES>");
       },
       kMaxFileActions, "too many file actions"},
      {"download locations",
       [](std::size_t n) {
         return Wrap("<FILES><FILE><ACTION type=\"download\">" +
                     Repeat("<LOCATION>http://h/f.zip</LOCATION>", n) + "</ACTION></FILE></FILES>");
       },
       kMaxDownloadLocations, "too many download locations"},
      {"ini items",
       [](std::size_t n) {
         return Wrap(
             "<INI>" +
             Repeat("<ITEM><LOCATION>l</LOCATION><GROUP>g</GROUP><KEY>k</KEY><VALUE>v</VALUE>"
                    "</ITEM>",
                    n) +
             "</INI>");
       },
       kMaxIniItems, "too many ini items"},
      {"registry items",
       [](std::size_t n) {
         return Wrap("<REGISTRY>" + Repeat("<ITEM><KEY>k</KEY><VALUE>v</VALUE></ITEM>", n) +
                     "</REGISTRY>");
       },
       kMaxRegistryItems, "too many registry items"},
      {"shortcuts",
       [](std::size_t n) {
         return Wrap(
             "<SHORTCUTS>" +
             Repeat("<SHORTCUT><TARGETFILE>t</TARGETFILE><LINKFILE>l</LINKFILE></SHORTCUT>", n) +
             "</SHORTCUTS>");
       },
       kMaxShortcuts, "too many shortcuts"},
      {"sections",
       [](std::size_t n) { return Wrap("<SECTIONS>" + Repeat("<SECTION/>", n) + "</SECTIONS>"); },
       kMaxSections, "too many sections"},
      {"event actions",
       [](std::size_t n) {
         return Wrap("<EVENTS><ONCLOSE>" + Repeat("<ACTION type=\"close\"/>", n) +
                     "</ONCLOSE></EVENTS>");
       },
       kMaxEventActions, "too many event actions"},
      {"constants",
       [](std::size_t n) {
         std::string constants;
         for (std::size_t i = 0; i < n; ++i)
           constants += "<CONSTANT name=\"c" + std::to_string(i) + "\" value=\"v\"/>";
         return Wrap("<CONSTANTS>" + constants + "</CONSTANTS>");
       },
       kMaxConstants, "too many constants"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    CEventTable::ResetInstance();
    EXPECT_TRUE(Parse(c.xml(c.capacity)));
    EXPECT_EQ(LogLines(), std::vector<std::string>{});
    CUpdateFileData::ResetInstance();
    CEventTable::ResetInstance();
    EXPECT_FALSE(Parse(c.xml(c.capacity + 1)));
    EXPECT_EQ(LogLines(), std::vector<std::string>{"UPDATEFILE PARSE ERROR: " + c.line});
  }
}

// Hostile files --------------------------------------------------------------------

TEST_F(UpdateFileParserTest, ExpansionBombsFailWithValueTooLong) {
  // Each constant doubles the one before it.
  std::string doubling = "<CONSTANT name=\"c0\" value=\"0123456789abcdef\"/>";
  for (int i = 1; i <= 30; ++i)
    doubling += "<CONSTANT name=\"c" + std::to_string(i) + "\" value=\"%c" + std::to_string(i - 1) +
                "%%c" + std::to_string(i - 1) + "%\"/>";
  // Each constant names the next one twice; one value unfolds them all.
  std::string chained;
  for (int i = 0; i < 30; ++i)
    chained += "<CONSTANT name=\"k" + std::to_string(i) + "\" value=\"%k" + std::to_string(i + 1) +
               "%%k" + std::to_string(i + 1) + "%\"/>";
  chained += "<CONSTANT name=\"k30\" value=\"0123456789abcdef\"/>";

  struct Case {
    std::string name;
    std::string xml;
  } cases[] = {
      {"doubling constants", Wrap("<CONSTANTS>" + doubling + "</CONSTANTS>")},
      {"chained constants",
       "<UPDATEINFO><CONSTANTS>" + chained +
           "</CONSTANTS><GENERAL><VERSION>%k0%</VERSION></GENERAL></UPDATEINFO>"},
      {"path variables", "<UPDATEINFO><GENERAL><VERSION>1</VERSION><LICENSE>" +
                             Repeat("%updatertemp%", 20000) + "</LICENSE></GENERAL></UPDATEINFO>"},
      {"download location with credentials",
       OneAction("download", "<LOCATION>" + Repeat("%httpusername%", 5000) + "</LOCATION>")},
      {"event run location",
       Wrap("<EVENTS><ONCLOSE><ACTION type=\"run\"><LOCATION>" + Repeat("%temp%", 20000) +
            "</LOCATION></ACTION></ONCLOSE></EVENTS>")},
  };
  CUpdaterSettings::Instance().MutableValues().http_username = std::string(100, 'u');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectParseError(c.xml, "value too long");
  }
}

// A long text may still grow by the bound: one constant in a 70 000-character licence.
TEST_F(UpdateFileParserTest, LongTextsMayGrowByTheBound) {
  const std::string license = std::string(70000, 'x') + " %holder% " + std::string(10, 'y');
  const std::string holder(1000, 'h');
  ASSERT_TRUE(Parse("<UPDATEINFO><CONSTANTS><CONSTANT name=\"holder\" value=\"" + holder +
                    "\"/></CONSTANTS><GENERAL><VERSION>1</VERSION><LICENSE>" + license +
                    "</LICENSE></GENERAL></UPDATEINFO>"))
      << ::testing::PrintToString(LogLines());
  EXPECT_EQ(Data().license, std::string(70000, 'x') + " " + holder + " " + std::string(10, 'y'));
  // Growth beyond the text's length plus the bound still fails.
  const std::string big(kMaxExpandedValueBytes / 2 + 10, 'b');
  CUpdateFileData::Instance().constants.push_back(CConstantData{"%big%", big});
  EXPECT_TRUE(ExpandValue(std::string(70000, 'x') + "%big%"));
  EXPECT_FALSE(ExpandValue(std::string(70000, 'x') + "%big%%big%%big%"));
}

// A value built on a folder that is unknown would begin at the file-system root.
TEST_F(UpdateFileParserTest, UnknownFoldersFailTheParse) {
  SettingsValues& settings = CUpdaterSettings::Instance().MutableValues();
  settings.location = "";
  ASSERT_TRUE(CUpdaterPaths::Instance().InitUpdaterTemp());
  const std::string kNoApplicationFolder =
      "folder %app% is unknown: no application location is set (APPLICATION LOCATION in the "
      "settings file, or -applocation)";
  struct Case {
    std::string name;
    std::string xml;
    std::string line;
  } cases[] = {
      {"copy to %app%",
       OneAction("copy",
                 "<OLDLOCATION>%updatertemp%a.txt</OLDLOCATION>"
                 "<NEWLOCATION>%app%a.txt</NEWLOCATION>"),
       kNoApplicationFolder},
      {"unzip to %app% through a constant",
       "<UPDATEINFO><CONSTANTS><CONSTANT name=\"dest\" value=\"%app%\"/></CONSTANTS>" +
           kMinimalGeneral +
           "<FILES><FILE name=\"f\"><ACTION type=\"unzip\"><LOCATION>%updatertemp%a.zip"
           "</LOCATION><DESTINATION>%dest%</DESTINATION></ACTION></FILE></FILES></UPDATEINFO>",
       kNoApplicationFolder},
      {"event run",
       Wrap("<EVENTS><ONCLOSE><ACTION type=\"run\"><LOCATION>%app%tool</LOCATION>"
            "</ACTION></ONCLOSE></EVENTS>"),
       kNoApplicationFolder},
      {"%approot% without ROOT", OneAction("delete", "<LOCATION>%approot%/old.txt</LOCATION>"),
       "folder %approot% is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectParseError(c.xml, c.line);
  }
  // A file that does not use the unknown folder is read.
  CUpdateFileData::ResetInstance();
  EXPECT_TRUE(Parse(OneAction("delete", "<LOCATION>%updatertemp%old.txt</LOCATION>")));
}

TEST_F(UpdateFileParserTest, LongValuesThatDoNotGrowAreKept) {
  const std::string license = Repeat("Terms 100% binding. ", 5000);  // about 100 KiB
  ASSERT_TRUE(Parse("<UPDATEINFO><GENERAL><VERSION>1</VERSION><LICENSE>" + license +
                    "</LICENSE></GENERAL></UPDATEINFO>"));
  EXPECT_EQ(Data().license, license);
  EXPECT_EQ(ExpandValue(Repeat("%temp% ", 100)), Repeat(Native(base_ + "/tmp/ "), 100));
}

TEST_F(UpdateFileParserTest, FileNamesThatNameAFolderNeverBecomeDestinations) {
  const std::string line = "UPDATEFILE PARSE ERROR: download location has no usable file name";
  struct Case {
    std::string xml;
    std::string line;
  } cases[] = {
      {OneAction("download", "<LOCATION>http://h/files/..</LOCATION>"), line},
      {OneAction("download", "<LOCATION>http://h/files/.</LOCATION>"), line},
      {OneAction("download", "<LOCATION>http://h/files/</LOCATION>"), line},
      {OneAction("download", "<LOCATION>http://h/files\\..</LOCATION>"), line},
      {OneAction("download", "<LOCATION>..</LOCATION>"), line},
      {OneAction("download", "<LOCATION>http://h/. .</LOCATION>"), line},
      {OneAction("download", "<LOCATION>http://h/..</LOCATION><DESTINATION></DESTINATION>"), line},
      {OneAction("download", "<LOCATION>http://h/..</LOCATION><DESTINATION>%app%d</DESTINATION>"),
       line},
      {Wrap("<POPUPMENU><ITEM><TEXT>t</TEXT><BITMAP>http://h/..</BITMAP></ITEM></POPUPMENU>"),
       "UPDATEFILE PARSE ERROR: popup bitmap has no usable file name"},
      {Wrap("<POPUPMENU><ITEM><TEXT>t</TEXT><BITMAP>http://h/img/</BITMAP></ITEM></POPUPMENU>"),
       "UPDATEFILE PARSE ERROR: popup bitmap has no usable file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_FALSE(Parse(c.xml));
    EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
    EXPECT_TRUE(Data().files.empty());
  }
  // A destination with a file name of its own does not need the location's.
  CUpdateFileData::ResetInstance();
  ASSERT_TRUE(Parse(
      OneAction("download",
                "<LOCATION>http://h/files/</LOCATION><DESTINATION>%app%page.html</DESTINATION>")));
  EXPECT_EQ(ActionAt<CFileActionDownload>(OnlyFile(), 0).destination, app_ + "page.html");
}

TEST_F(UpdateFileParserTest, BrokenDocumentsFailWithoutCrashing) {
  const std::string cases[] = {
      "<UPDATEINFO><GENERAL><VERSION>1",
      "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><FILES><FILE><ACTION type=\"copy\">"
      "<OLDLOCATION>a</OLDLOCATION>",
      "<UPDATEINFO><GENERAL><VERSION>1</VERSION></GENERAL><SECTIONS>" + Repeat("<SECTION>", 300),
      "<UPDATEINFO>" + Repeat("<GENERAL>", 500) + "<VERSION>1</VERSION>",
      "<<<>>></UPDATEINFO>&&&",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml.substr(0, 80));
    CUpdaterLog::Instance().Open(log_path_, false);
    CUpdateFileData::ResetInstance();
    EXPECT_FALSE(Parse(xml));
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(StartsWith(LogLines()[0], "UPDATEFILE PARSE ERROR: "));
  }
}

}  // namespace
