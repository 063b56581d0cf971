#pragma once
// One item file's iCalendar content, read and rewritten through libical.
// Safe to call from several threads at once once prepareIcalForThreads has
// run: each call works on its own parse tree, and libical keeps its error
// number and scratch buffers per thread.
#include <optional>
#include <string>

namespace linkstamp {

struct ItemFields {
  bool isReminder = false;  // a VTODO; otherwise a VEVENT
  std::optional<std::string> uid;
  std::optional<std::string> notes;  // DESCRIPTION, unescaped
  std::optional<std::string> url;    // none when absent or empty
  // False when libical had to drop part of the file (it marks each such
  // spot with an X-LIC-ERROR property): writing it back would lose that
  // part. An empty URL line is the one loss allowed, since the save
  // replaces it.
  bool rewritable = false;
};

// Every libical parse saves, sets and restores one process-wide setting
// (malformed data is not fatal). Setting it once, before any thread parses,
// makes those writes all write the value already there. Call it on one
// thread before parsing on others.
void prepareIcalForThreads();

// The fields of a file holding one VCALENDAR with exactly one VTODO or one
// VEVENT (other components, such as time zones, may sit beside it). None
// for anything else, which is no item at all.
std::optional<ItemFields> parseItem(const std::string& bytes);

// The same reminder with its first URL property set to url (its parameters
// kept), or with a URL property added when it has none; every other
// property, parameter and component is kept. None when the content is no
// rewritable reminder or when the result would not read back as the same
// reminder carrying url.
std::optional<std::string> reminderWithURL(const std::string& bytes, const std::string& url);

}  // namespace linkstamp
