// The Card settings page and the dialing sequence editor on fakes: reference tables in an
// in-memory file system under "InstallDir", a scripted cellular line, profiles put straight
// into the applet's store, and message boxes answered (and recorded) at once.
#pragma once

#include <string>
#include <vector>

#include "applet/pages/settings_data.h"
#include "core/registry_schema.h"
#include "platform/files/memory_files.h"
#include "tests/applet/applet_fixture.h"
#include "tests/support/fake_telephony.h"
#include "tests/support/table_fixture.h"

namespace zorvex::applet {

class CardTest : public AppletTest {
 protected:
  static constexpr std::u16string_view kDir = u"\\Program Files\\Orvane\\Zorvex\\";

  CardTest() {
    env.files = &files;
    env.telephony = &telephony;
    schema::Write(registry, schema::kInstallDir, kDir);
    // Two pairs of countries share a dialing code: the list tells them apart by id.
    PutTable(u"country.dat",
             "1;United Kingdom;44\r\n2;France;33\r\n3;Canada;1\r\n4;United States;1\r\n"
             "5;Guernsey;44\r\n");
    // Two networks name their own country; the others leave it to the dialing code.
    PutTable(u"providers.dat",
             "23415;44;\r\n20801;33;\r\n310260;1;\r\n23410;44;1\r\n310410;1;4\r\n");
    PutTable(u"manufacturers.dat", "7;acme;Acme Cards\r\n8;blue;Blue Line\r\n");
    PutTable(u"acme.dat",
             "44;0800444;\r\n33;0800111; (evenings)\r\n33;0800222;\r\n1;18005550100;\r\n");
    telephony.devices = {{u"Cellular Line"}};
  }
  void SetUp() override {
    AppletTest::SetUp();
    ResetSettingsData();
    wm.SetMessageBoxHandler([](const ui::MessageBoxRecord&) { return ui::IDOK; });
  }

  std::u16string Path(std::u16string_view name) {
    return std::u16string(kDir) + std::u16string(name);
  }
  void PutTable(std::u16string_view name, std::string_view text) {
    test::PutTable(files, Path(name), text);
  }
  // A profile of card provider providerId living in the country homeId (dialing code
  // homeCode), selected.
  // It goes into profiles.dat, as an earlier OK saved it (the General page reads the file when
  // the sheet opens), and into the store of a sheet that is open already.
  void AddProfile(uint32_t providerId, uint32_t homeId, uint32_t homeCode) {
    ProfileStore saved;
    saved.Load(files, Path(u"profiles.dat"));
    for (ProfileStore* profiles : {&saved, &TheSettingsData().profiles}) {
      size_t i = profiles->Add();
      ProfileRecord& p = *profiles->Get(i);
      p.name.Assign(u"Travel card");
      p.providerId = providerId;
      p.homeCountryId = homeId;
      p.homeCountryCode = homeCode;
      profiles->Select(i);
    }
    ASSERT_TRUE(saved.Save(defaultSecrets));
  }

  std::vector<std::u16string> ItemTexts(Hwnd list) {
    std::vector<std::u16string> texts;
    for (const auto& item : wm.Find(list)->list.items) texts.push_back(item.text);
    return texts;
  }
  std::vector<std::u16string> Messages() {
    std::vector<std::u16string> texts;
    for (const auto& box : wm.MessageBoxesShown()) texts.push_back(box.text);
    return texts;
  }

  platform::MemoryFileSystem files;
  platform::FakeTelephony telephony;
};

}  // namespace zorvex::applet
