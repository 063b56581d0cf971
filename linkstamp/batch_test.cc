#include "batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "access_failure_cases_test_support.h"
#include "fake_platform.h"

namespace linkstamp {
namespace {

using testing::Answer;
using testing::FakeWorld;

TEST(SplitRequests, OneRequestPerLine) {
  using Lines = std::vector<std::string_view>;
  const struct {
    std::string_view input;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"a\n ", {"a", " "}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitRequests(c.input), c.lines) << ::testing::PrintToString(c.input);
}

// A store of two lists, whose saves are refused when the item changed
// since it was read, as the platforms' are.
void fill(FakeWorld& w) {
  w.store.handsOutCopies = true;
  w.addReminder("L", "A")->notesText = "mark-a";
  w.addReminder("L", "B")->url = "https://user.example/mine";
  w.addReminder("L", "C")->url = "https://e.com/old";
  // Found only by the search: not reachable by identifier.
  w.addReminder("L", "D")->notesText = "first\nmark-d";
  w.addReminder("M", "E")->notesText = "mark-d";
  w.addReminder("M", "F");
  w.store.items.erase("D");
  w.store.items.erase("E");
}

class Batch : public ::testing::Test {
 protected:
  void SetUp() override { fill(world); }
  std::string url(const std::string& id) {
    for (const auto& [name, reminders] : world.store.lists) {
      for (const auto& r : reminders) {
        if (r->identifier == id) return r->url.value_or("");
      }
    }
    return "?";
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (std::string_view bytes = world.process.stdoutBytes; !bytes.empty();) {
      const auto end = bytes.find('\n');
      out.emplace_back(bytes.substr(0, end));
      if (end == std::string_view::npos) break;
      bytes.remove_prefix(end + 1);
    }
    return out;
  }
  FakeWorld world;
};

struct Line {
  const char* what;
  std::string request;
  std::string output;
};

// Every kind of line in one batch, each answered as a run of its own would
// answer it.
const std::vector<Line> kMixed = {
    {"found by id", R"({"id":"A","marker":"","url":"https://e.com/a"})",
     R"({"applied":true,"id":"A","nativeId":"A","url":"https:\/\/e.com\/a"})"},
    {"found by the search, first list first", R"({"id":"nope","marker":"mark-d","url":"https://e.com/d"})",
     R"({"applied":true,"id":"nope","nativeId":"D","url":"https:\/\/e.com\/d"})"},
    {"not found", R"({"id":"zzz","marker":"zzz","url":"https://e.com/z"})", R"({"error":"reminders_receipt_missing"})"},
    {"bad line", R"({"id":1,"marker":"m","url":"https://e.com/x"})", R"({"error":"invalid_linkstamp_input"})"},
    {"bad link", R"({"id":"A","marker":"m","url":"ftp://e.com/x"})", R"({"error":"invalid_linkstamp"})"},
    {"the same reminder again, after the first's link",
     R"({"id":"A","marker":"","url":"https://e.com/a2","previousUrl":"https://e.com/a"})",
     R"({"applied":true,"id":"A","nativeId":"A","url":"https:\/\/e.com\/a2"})"},
    {"a stored link other than previousUrl stays",
     R"({"id":"C","marker":"","url":"https://e.com/c","previousUrl":"https://e.com/older"})",
     R"({"applied":false,"id":"C","nativeId":"C","url":"https:\/\/e.com\/old"})"},
    {"the user's own link stays", R"({"id":"B","marker":"","url":"https://e.com/b"})",
     R"({"applied":false,"id":"B","nativeId":"B","url":"https:\/\/user.example\/mine"})"},
    {"empty line", "", R"({"error":"invalid_linkstamp_input"})"},
    {"found by the search in its own list", R"({"id":"nope","listId":"M","marker":"mark-d","url":"https://e.com/e"})",
     R"({"applied":true,"id":"nope","nativeId":"E","url":"https:\/\/e.com\/e"})"},
    {"found by the search by its identifier",
     R"({"id":"x-apple-reminder://D","nativeId":"gone","marker":"","url":"https://e.com/d2","previousUrl":"https://e.com/d"})",
     R"({"applied":true,"id":"x-apple-reminder:\/\/D","nativeId":"D","url":"https:\/\/e.com\/d2"})"},
};

std::string joined(const std::vector<Line>& lines) {
  std::string input;
  for (const Line& line : lines) input += line.request + "\n";
  return input;
}

TEST_F(Batch, MixedLinesEachGetTheirOwnAnswerFromOneStoreOneRequestOneFetch) {
  world.process.input = joined(kMixed);
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  std::vector<std::string> expected(kMixed.size());
  std::transform(kMixed.begin(), kMixed.end(), expected.begin(), [](const Line& line) { return line.output; });
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(world.process.replyWrites, static_cast<int>(kMixed.size()));
  EXPECT_EQ(world.store.storesMade, 1);
  EXPECT_EQ(world.store.accessRequests, 1);
  EXPECT_EQ(world.store.fetches, 1);
  // One fetch covers every list that a search needs.
  EXPECT_EQ(world.store.fetchedLists, std::vector<std::string>{""});
  EXPECT_EQ(world.store.searchHints.size(), 4u);
  EXPECT_EQ(url("A"), "https://e.com/a2");
  EXPECT_EQ(url("C"), "https://e.com/old");
  EXPECT_EQ(url("D"), "https://e.com/d2");
  EXPECT_EQ(url("E"), "https://e.com/e");
}

// The same requests as runs of their own, one after the other over the same
// store, print the same answers and leave the same links.
TEST_F(Batch, AgreesLineForLineWithRunsOfTheirOwn) {
  FakeWorld singles;
  fill(singles);
  std::vector<std::string> alone;
  for (const Line& line : kMixed) {
    singles.process.input = line.request;
    singles.process.stdoutBytes.clear();
    auto failed = singles.run();
    alone.push_back(failed ? R"({"error":")" + std::string(errorCodeText(*failed)) + "\"}"
                           : singles.process.stdoutBytes);
  }
  EXPECT_EQ(singles.store.storesMade, static_cast<int>(kMixed.size()) - 3);

  world.process.input = joined(kMixed);
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines(), alone);
  for (const auto& [name, reminders] : singles.store.lists) {
    for (const auto& r : reminders) EXPECT_EQ(url(r->identifier), r->url.value_or("")) << r->identifier;
  }
}

// The search needs no parsed link, so none is held through it, and a link
// is parsed again for its save: one is held at a time, whatever the number
// of requests, while every line is answered and saved as before.
TEST_F(Batch, HoldsOneParsedLinkAtATimeAndSavesWhatItChecked) {
  std::vector<int> heldAtSaves;
  world.store.beforeSave = [this, &heldAtSaves](const std::string&) { heldAtSaves.push_back(world.links.held()); };
  world.process.input = joined(kMixed);
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  std::vector<std::string> expected(kMixed.size());
  std::transform(kMixed.begin(), kMixed.end(), expected.begin(), [](const Line& line) { return line.output; });
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(world.store.savedIdentifiers, (std::vector<std::string>{"A", "D", "A", "E", "D"}));
  EXPECT_EQ(heldAtSaves, std::vector<int>(5, 1));
  EXPECT_EQ(world.links.held(), 0);
}

// Three requests, each for a reminder found by identifier.
const std::string kAFC =
    "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
    "{\"id\":\"F\",\"marker\":\"\",\"url\":\"https://e.com/f\"}\n"
    "{\"id\":\"C\",\"marker\":\"\",\"url\":\"https://e.com/c\",\"previousUrl\":\"https://e.com/old\"}\n";

// A parser that rejects at the save a link it accepted at the check fails
// that line alone, as a bad link, and saves nothing for it.
TEST_F(Batch, ALinkRejectedWhenParsedAgainFailsItsLineAlone) {
  std::map<std::string, int> parses;
  world.links.refuse = [&parses](const std::string& text) { return text == "https://e.com/c" && ++parses[text] == 2; };
  world.process.input = kAFC;
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  const std::vector<std::string> expected = {
      R"({"applied":true,"id":"A","nativeId":"A","url":"https:\/\/e.com\/a"})",
      R"({"applied":true,"id":"F","nativeId":"F","url":"https:\/\/e.com\/f"})",
      R"({"error":"invalid_linkstamp"})",
  };
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(url("C"), "https://e.com/old");
  EXPECT_EQ(world.store.savedIdentifiers, (std::vector<std::string>{"A", "F"}));
}

TEST_F(Batch, ASaveRefusedBecauseAnotherWriterChangedTheItemFailsThatLineAlone) {
  // While the first request saves, another program changes F, which the
  // batch read before.
  auto f = std::static_pointer_cast<testing::FakeReminder>(world.store.items.at("F"));
  world.store.beforeSave = [f](const std::string& id) {
    if (id == "A") {
      f->notesText = "the user's edit";
      ++f->version;
    }
  };
  world.process.input = kAFC;
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"applied":true,"id":"A","nativeId":"A","url":"https:\/\/e.com\/a"})",
                         R"({"error":"reminders_url_save_failed"})",
                         R"({"applied":true,"id":"C","nativeId":"C","url":"https:\/\/e.com\/c"})",
                     }));
  EXPECT_EQ(f->url, std::nullopt);
  EXPECT_EQ(f->notesText, "the user's edit");
  EXPECT_EQ(world.store.savedIdentifiers, (std::vector<std::string>{"A", "F", "C"}));
}

// A refused save leaves the shared object holding a link the store does not
// hold; a later request for the reminder must not answer from it.
TEST_F(Batch, AfterARefusedSaveTheSameReminderIsNotTriedAgain) {
  auto a = std::static_pointer_cast<testing::FakeReminder>(world.store.items.at("A"));
  world.store.beforeSave = [a](const std::string& id) {
    if (id == "A" && a->version == 0) ++a->version;  // another program's change
  };
  world.process.input =
      "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a2\"}\n"
      "{\"id\":\"C\",\"marker\":\"\",\"url\":\"https://e.com/c\",\"previousUrl\":\"https://e.com/old\"}\n";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"error":"reminders_url_save_failed"})",
                         R"({"error":"reminders_url_save_failed"})",
                         R"({"applied":true,"id":"C","nativeId":"C","url":"https:\/\/e.com\/c"})",
                     }));
  EXPECT_EQ(a->url, std::nullopt);
  EXPECT_EQ(world.store.savedIdentifiers, (std::vector<std::string>{"A", "C"}));
}

// Each line goes out as soon as its request is done, before the next save.
TEST_F(Batch, WritesEachLineBeforeTheNextSave) {
  world.process.onWrite = [this](std::string_view) { world.store.calls.push_back("write"); };
  world.process.input =
      "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":1}\n"
      "{\"id\":\"nope\",\"marker\":\"mark-d\",\"url\":\"https://e.com/d\"}\n";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  // The lookups of "A" and "nope" (each identifier and its raw form), asked together.
  const std::vector<std::string> expected = {"requestFullAccessToReminders",
                                             "fetchCalendarItemsWithIdentifiers:2",
                                             "saveReminder:commit",
                                             "write",
                                             "write",
                                             "saveReminder:commit",
                                             "write"};
  EXPECT_EQ(world.store.calls, expected);
}

TEST_F(Batch, AnOutputThatCannotBeWrittenStopsTheSaves) {
  world.process.replyWritable = false;
  world.process.input =
      "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"C\",\"marker\":\"\",\"url\":\"https://e.com/c\",\"previousUrl\":\"https://e.com/old\"}\n";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.replyWrites, 1);
  EXPECT_EQ(world.store.savedIdentifiers, std::vector<std::string>{"A"});
  EXPECT_EQ(url("C"), "https://e.com/old");
}

TEST_F(Batch, AnAccessFailureEndsItBeforeAnyLine) {
  for (const testing::AccessFailureCase& c : testing::kAccessFailureCases) {
    FakeWorld w;
    w.addReminder("L", "A");
    w.store.grant = c.grant;
    w.store.accessAnswer = c.answer;
    w.process.input = "{\"id\":1}\n{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n";
    EXPECT_EQ(w.run(Mode::kBatch), c.code);
    EXPECT_EQ(w.process.stdoutBytes, "");
    EXPECT_EQ(w.process.replyWrites, 0);
    EXPECT_TRUE(w.store.lookups.empty());
    EXPECT_EQ(w.store.saves, 0);
  }
}

// No request passed its checks: no store, so the user is never asked.
TEST_F(Batch, BadRequestsAloneNeverMakeAStore) {
  world.process.input = "\n{\"id\":\"A\",\"marker\":\"m\",\"url\":\"mailto:a@e.com\"}\nnot json";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{R"({"error":"invalid_linkstamp_input"})", R"({"error":"invalid_linkstamp"})",
                                      R"({"error":"invalid_linkstamp_input"})"}));
  EXPECT_EQ(world.store.storesMade, 0);
}

TEST_F(Batch, EmptyInputIsAnEmptyBatch) {
  world.process.input = "";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(world.process.endedWith, 0);
  EXPECT_EQ(world.process.stdoutBytes, "");
  EXPECT_EQ(world.store.storesMade, 0);
}

TEST_F(Batch, UnreadableInputEndsIt) {
  world.process.input = std::nullopt;
  EXPECT_EQ(world.run(Mode::kBatch), ErrorCode::kInvalidInput);
  EXPECT_EQ(world.process.stdoutBytes, "");
}

TEST_F(Batch, FoundByIdentifierAloneNeedsNoFetch) {
  world.process.input =
      "{\"id\":\"A\",\"marker\":\"mark-a\",\"url\":\"https://e.com/a\"}\n"
      "{\"id\":\"C\",\"marker\":\"\",\"url\":\"https://e.com/c\",\"previousUrl\":\"https://e.com/old\"}";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_EQ(world.store.fetches, 0);
}

// A search with no answer in time fails the requests that needed it; the
// others go on, and the whole batch waits at most twice.
TEST_F(Batch, ASearchWithoutAnAnswerTimesOutTheRequestsThatNeededIt) {
  for (Answer answer : {Answer::kNever, Answer::kLater}) {
    FakeWorld w;
    w.addReminder("L", "A");
    w.addReminder("L", "D")->notesText = "mark-d";
    w.store.items.erase("D");
    w.store.fetchAnswer = answer;
    w.store.answerDelay = Seconds{25.5};  // too late to count
    w.process.input =
        "{\"id\":\"nope\",\"marker\":\"mark-d\",\"url\":\"https://e.com/d\"}\n"
        "{\"id\":\"A\",\"marker\":\"\",\"url\":\"https://e.com/a\"}\n"
        "{\"id\":\"nope2\",\"marker\":\"zzz\",\"url\":\"https://e.com/z\"}\n";
    const auto start = w.clock.now();
    EXPECT_EQ(w.run(Mode::kBatch), std::nullopt);
    EXPECT_EQ(w.process.stdoutBytes,
              "{\"error\":\"reminders_timeout\"}\n"
              "{\"applied\":true,\"id\":\"A\",\"nativeId\":\"A\",\"url\":\"https:\\/\\/e.com\\/a\"}\n"
              "{\"error\":\"reminders_timeout\"}\n");
    EXPECT_LT(w.clock.now() - start, Seconds{25.1});
    EXPECT_EQ(w.store.fetches, 1);
  }
}

TEST_F(Batch, SearchesInDifferentListsShareOneFetchOfThoseLists) {
  world.addReminder("N", "G")->notesText = "mark-d";
  world.store.items.erase("G");
  world.process.input =
      "{\"id\":\"n1\",\"listId\":\"N\",\"marker\":\"mark-d\",\"url\":\"https://e.com/g\"}\n"
      "{\"id\":\"n2\",\"listId\":\"M\",\"marker\":\"mark-d\",\"url\":\"https://e.com/e\"}\n"
      "{\"id\":\"n3\",\"listId\":\"N\",\"marker\":\"mark-a\",\"url\":\"https://e.com/x\"}\n";
  EXPECT_EQ(world.run(Mode::kBatch), std::nullopt);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         R"({"applied":true,"id":"n1","nativeId":"G","url":"https:\/\/e.com\/g"})",
                         R"({"applied":true,"id":"n2","nativeId":"E","url":"https:\/\/e.com\/e"})",
                         R"({"error":"reminders_receipt_missing"})",
                     }));
  EXPECT_EQ(world.store.fetchedLists, std::vector<std::string>{"N,M"});
}

}  // namespace
}  // namespace linkstamp
