/*
 * Tests the formatted text, debug log, trace output, status bar and console window through a
 * scripted platform that records what would reach the screen. Log and settings files live in a
 * scratch directory, so a test can read back exactly what was written. The log, the console, the
 * settings path and the clock are shared program state, so the fixture sets them up before a test
 * and puts them back afterwards. Status hints depend on time: a test advances the scripted clock
 * and then calls ShowStatus itself, as the main loop would.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/clock.h"
#include "base/settings.h"
#include "platform/profile.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    SetSettingsPath(dir_.File("quored.ini"));
    // The expiry checks compare absolute seconds, so the clock is reset and then read once to fix
    // its starting point before a test advances it.
    ResetClock();
    ClockNow();  // the clock starts at counter 0
  }
  void TearDown() override {
    // The log and console outlive a single test unless closed here. The settings path goes back to
    // its default so that the next test does not inherit this directory.
    CloseDebugLog();
    ConsoleDestroy();
    SetSettingsPath("quored.ini");
    ResetClock();
  }
  // A status bar showing `text` with no hint pending.
  void StatusBar(const char* text) {
    // Without a status bar the status calls do nothing, so the bar has to exist before the text is
    // set.
    p_.SetHasStatusBar(true);
    SetStatus(text);
  }
  std::string Log() const { return dir_.Read("debuglog.txt"); }

  ScratchDir dir_;
  ScriptedPlatform p_;
};

// --- Formatting and the debug log ---------------------------------------------

TEST_F(LogTest, FormattedTextIsCutTo4095Characters) {
  const std::string big(5000, 'x');
  EXPECT_EQ(FormatText("%s", big.c_str()).size(), 4095u);
  EXPECT_EQ(FormatText("%d-%s", 42, "a"), "42-a");
  // Exactly 4095 characters is the longest text that passes uncut.
  EXPECT_EQ(FormatText("%s", std::string(4095, 'y').c_str()).size(), 4095u);
}

TEST_F(LogTest, LogWritesTextUnchangedAndCut) {
  ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
  // Text from a level is an argument, never a format: "%" stays literal.
  LogMessage("Level: %s\n", "100% %s %n %d done");
  EXPECT_EQ(Log(), "Level: 100% %s %n %d done\n");  // flushed at once
  LogMessage("%s", std::string(5000, 'z').c_str());
  // The second message adds 4095 of its 5000 characters. The limit applies to each message, not to
  // the file as a whole.
  EXPECT_EQ(Log().size(), std::string("Level: 100% %s %n %d done\n").size() + 4095);
}

TEST_F(LogTest, OpeningTruncatesAndBannersUnderlineTheName) {
  dir_.Write("debuglog.txt", "old run\n");
  ASSERT_TRUE(OpenDebugLog(dir_.File("debuglog.txt")));
  EXPECT_TRUE(DebugLogOpen());
  LogBanner("InitTerrain");
  LogBanner("KillGLWindow");
  // The underline is as long as the name: 11 signs for InitTerrain and 12 for KillGLWindow. The
  // old content is gone, which shows that opening starts an empty file.
  EXPECT_EQ(Log(),
            "\n\n    InitTerrain\n    ===========\n"
            "\n\n    KillGLWindow\n    ============\n");
  CloseDebugLog();
  EXPECT_FALSE(DebugLogOpen());
  EXPECT_EQ(DebugLogFile(), nullptr);
}

TEST_F(LogTest, WithoutALogMessagesAreDropped) {
  ASSERT_FALSE(OpenDebugLog(dir_.File("no/such/dir/debuglog.txt")));
  EXPECT_FALSE(DebugLogOpen());
  LogMessage("nothing %d", 1);  // must not fail
  LogBanner("Nothing");
  // The failed open must not create the missing directories either.
  EXPECT_FALSE(dir_.Exists("no"));
}

TEST_F(LogTest, TraceGoesToThePlatform) {
  TraceMessage("mesh %s has %d faces\n", "rock%s", 12);
  // The "%s" inside the mesh name is an argument and comes out literally.
  EXPECT_EQ(p_.TraceText(), "mesh rock%s has 12 faces\n");
  EXPECT_EQ(p_.TraceLines().size(), 1u);
}

// --- Status bar ------------------------------------------------------------------

TEST_F(LogTest, StatusDoesNothingWithoutAStatusBar) {
  SetStatus("x");
  ShowStatus("hint");
  ResetStatus();
  EXPECT_TRUE(p_.StatusHistory().empty());
}

TEST_F(LogTest, HintExpiresBackToThePermanentText) {
  StatusBar("Ready");
  p_.AdvanceSeconds(2.0);
  ShowStatus("Saved bookmark");
  EXPECT_EQ(p_.StatusText(), "Saved bookmark");
  // A hint lasts 1.5 seconds: shown at 2.0, it expires at 3.5.
  EXPECT_DOUBLE_EQ(StatusExpiry(), 3.5);
  ShowStatus();  // what the main loop calls once the expiry passed
  EXPECT_EQ(p_.StatusText(), "Ready");
  // A negative expiry means that no hint is pending.
  EXPECT_LT(StatusExpiry(), 0);
  ShowStatus("");  // no hint: nothing happens
  EXPECT_EQ(p_.StatusHistory().back(), "Ready");
  // The three entries are the permanent text, the hint and the restored text. The empty hint added
  // none.
  EXPECT_EQ(p_.StatusHistory().size(), 3u);
}

TEST_F(LogTest, SecondHintReplacesTheFirstAndMovesTheExpiry) {
  StatusBar("Permanent");
  ShowStatus("first");
  p_.AdvanceSeconds(1.0);
  ShowStatus("second");
  EXPECT_EQ(p_.StatusText(), "second");
  // The time counts from the second hint: 1.0 + 1.5 = 2.5.
  EXPECT_DOUBLE_EQ(StatusExpiry(), 2.5);
  ShowStatus(nullptr);
  EXPECT_EQ(p_.StatusText(), "Permanent");  // not "first"
}

TEST_F(LogTest, SetStatusCancelsTheHint) {
  StatusBar("Ready");
  ShowStatus("hint");
  SetStatus("Loading...");
  EXPECT_LT(StatusExpiry(), 0);
  ShowStatus();
  EXPECT_EQ(p_.StatusText(), "Loading...");  // nothing restored
  ResetStatus();
  EXPECT_EQ(p_.StatusText(), "Ready");
}

TEST_F(LogTest, SavedStatusTextKeeps255Characters) {
  StatusBar(std::string(300, 's').c_str());
  ShowStatus("hint");
  ShowStatus();
  // Showing a hint saves the current text and ending it restores the saved copy, so the 300
  // characters come back as 255.
  EXPECT_EQ(p_.StatusText(), std::string(255, 's'));
}

// --- Console window ------------------------------------------------------------------

TEST_F(LogTest, ConsoleIsCreatedAtTheStoredPositionAndAppends) {
  WriteSetting("Console2Window", "X", 120);
  WriteSetting("Console2Window", "Y", 45);
  EXPECT_FALSE(ConsoleOpen());
  ConsolePrint("Name: %s\n", "tree%d");
  ConsolePrint("Line %d\n", 2);
  ASSERT_TRUE(ConsoleOpen());
  ScriptedDialog* d = p_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(d, nullptr);
  int l, t, r, b;
  d->GetRect(l, t, r, b);
  EXPECT_EQ(l, 120);
  EXPECT_EQ(t, 45);
  EXPECT_TRUE(d->Visible());
  // Each "\n" becomes "\r\n" in the console's edit control.
  EXPECT_EQ(p_.ConsoleText(), "Name: tree%d\r\nLine 2\r\n");
  ConsoleClear();
  EXPECT_EQ(p_.ConsoleText(), "");
  ConsolePrint("again");
  EXPECT_EQ(p_.ConsoleText(), "again");
  // Clearing and printing reuse the open window instead of creating another.
  EXPECT_EQ(p_.ModelessCreated(res::ConsoleDialog), 1);
}

TEST_F(LogTest, ConsoleDefaultsToTheScreenCorner) {
  ConsoleClear();
  ScriptedDialog* d = p_.ModelessDialog(res::ConsoleDialog);
  ASSERT_NE(d, nullptr);
  int l, t, r, b;
  d->GetRect(l, t, r, b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  // Placing the window at its default position must not count as a move, which would store a
  // position.
  EXPECT_FALSE(dir_.Exists("quored.ini"));
}

TEST_F(LogTest, ScrollTopPutsTheCaretAtTheFirstCharacter) {
  ConsolePrint("abc\ndef\n");
  ConsoleScrollTop();
  const ControlState& edit = p_.ModelessDialog(res::ConsoleDialog)->State(kConsoleEditId);
  EXPECT_EQ(edit.selStart, 1);
  EXPECT_EQ(edit.selEnd, 1);
  EXPECT_EQ(edit.scrollCaretCalls, 1);
}

TEST_F(LogTest, MovingTheConsoleStoresItsPositionForTheNextOne) {
  ConsolePrint("x");
  // The position is stored at the moment of the move, not when the window closes.
  p_.ModelessDialog(res::ConsoleDialog)->UserMove(300, 210);
  EXPECT_EQ(ReadSetting("Console2Window", "X", -1), 300);
  EXPECT_EQ(ReadSetting("Console2Window", "Y", -1), 210);
  ASSERT_TRUE(p_.CloseModeless(res::ConsoleDialog));
  EXPECT_FALSE(ConsoleOpen());
  ConsolePrint("y");  // a print after closing creates it again
  ASSERT_TRUE(ConsoleOpen());
  ScriptedDialog* d = p_.ModelessDialog(res::ConsoleDialog);
  int l, t, r, b;
  d->GetRect(l, t, r, b);
  EXPECT_EQ(l, 300);
  EXPECT_EQ(t, 210);
  EXPECT_EQ(p_.ConsoleText(), "y");
  EXPECT_EQ(p_.ModelessCreated(res::ConsoleDialog), 2);
}

TEST_F(LogTest, ConsoleButtonsArePostedAsMessages) {
  ConsoleClear();
  ScriptedDialog* d = p_.ModelessDialog(res::ConsoleDialog);
  EXPECT_TRUE(d->Click(ctl::JumpToObject));
  Message m;
  ASSERT_TRUE(p_.PeekMessage(m));
  EXPECT_EQ(m.type, MsgType::ConsoleCommand);
  EXPECT_EQ(m.id, ctl::JumpToObject);
}

TEST_F(LogTest, ConvertedConsoleTextIsCutWithoutSplittingALineEnd) {
  // The 3000 line ends fit the format limit but grow to 6000 characters when converted. A cut at
  // the odd length 4095 would leave a lone "\r", so the result must have an even length and end in
  // a whole pair.
  ConsolePrint("%s", std::string(3000, '\n').c_str());
  const std::string text = p_.ConsoleText();
  EXPECT_LE(text.size(), 4095u);
  EXPECT_EQ(text.size() % 2, 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
}  // namespace qe
