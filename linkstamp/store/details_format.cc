#include "details_format.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "civil_time.h"
#include "content_lines.h"
#include "content_parameters.h"
#include "ical_time.h"
#include "item_format.h"

namespace linkstamp {
namespace {

using Values = std::vector<std::vector<std::string>>;

// The one value of a parameter given at most once; false when it is given
// twice or with several values, which leaves the property's meaning open.
bool singleValue(const Values& given, std::optional<std::string>& value) {
  if (given.empty()) return true;
  if (given.size() != 1 || given.front().size() != 1) return false;
  value = given.front().front();
  return true;
}

// COMPLETED and LAST-MODIFIED: a DATE-TIME, which must be UTC. One written
// without "Z" (floating) is taken as UTC all the same, as written; one with
// a TZID would need the zone's rules, so its instant is not known.
std::optional<UtcSeconds> instantOf(std::string_view bytes, const ical::ContentLine& line) {
  std::optional<std::string> kind;
  if (!singleValue(ical::parameterValues(line.head, "VALUE"), kind)) return std::nullopt;
  if (kind && !ical::sameName(*kind, "DATE-TIME")) return std::nullopt;
  if (!ical::parameterValues(line.head, "TZID").empty()) return std::nullopt;
  std::optional<ical::DateTimeValue> value = ical::parseDateTime(ical::valueOf(bytes, line));
  if (!value) return std::nullopt;
  return utcSecondsOf(value->date.year, value->date.month, value->date.day, value->time);
}

// DUE: a date alone (VALUE=DATE, or eight digits and no VALUE), or a date
// and time: in UTC ("Z"), in its TZID's zone, or floating. A date has no
// zone, so a TZID beside one is left out; a UTC time with a TZID says two
// things at once, and gives no due date.
std::optional<DueComponents> dueOf(std::string_view bytes, const ical::ContentLine& line) {
  std::optional<std::string> kind;
  std::optional<std::string> zone;
  if (!singleValue(ical::parameterValues(line.head, "VALUE"), kind) ||
      !singleValue(ical::parameterValues(line.head, "TZID"), zone)) {
    return std::nullopt;
  }
  if (zone && zone->empty()) return std::nullopt;
  const bool dateKind = kind && ical::sameName(*kind, "DATE");
  if (kind && !dateKind && !ical::sameName(*kind, "DATE-TIME")) return std::nullopt;
  const std::string value = ical::valueOf(bytes, line);
  if (dateKind || !kind) {
    if (std::optional<ical::DateValue> date = ical::parseDate(value)) {
      return DueComponents{date->year, date->month, date->day, std::nullopt, std::nullopt};
    }
    if (dateKind) return std::nullopt;
  }
  std::optional<ical::DateTimeValue> at = ical::parseDateTime(value);
  if (!at || (at->utc && zone)) return std::nullopt;
  if (at->utc) zone = std::string(kUtcZoneName);
  return DueComponents{at->date.year, at->date.month, at->date.day, at->time, std::move(zone)};
}

// The VTODO's own lines that give its details, the first of each name.
struct DetailLines {
  std::optional<ical::ContentLine> summary;
  std::optional<ical::ContentLine> status;
  std::optional<ical::ContentLine> completed;
  std::optional<ical::ContentLine> due;
  std::optional<ical::ContentLine> lastModified;
};

void keepFirst(std::optional<ical::ContentLine>& kept, const ical::ContentLine& line) {
  if (!kept) kept = line;
}

DetailLines detailLinesOf(std::string_view bytes) {
  // The file was checked as an item already: one VCALENDAR, its BEGIN and
  // END lines matched, one VTODO among its direct components.
  DetailLines lines;
  std::size_t depth = 0;  // components open
  bool inTodo = false;
  ical::ContentLine line;
  for (std::size_t at = 0; at < bytes.size();) {
    at = ical::readContentLine(bytes, at, line);
    if (line.blank || !line.wellFormed) continue;
    if (ical::sameName(line.name, "BEGIN")) {
      ++depth;
      if (depth == 2 && ical::sameName(ical::valueOf(bytes, line), "VTODO")) inTodo = true;
    } else if (ical::sameName(line.name, "END")) {
      if (depth == 2) inTodo = false;
      if (depth > 0) --depth;
    } else if (inTodo && depth == 2) {
      if (ical::sameName(line.name, "SUMMARY")) keepFirst(lines.summary, line);
      if (ical::sameName(line.name, "STATUS")) keepFirst(lines.status, line);
      if (ical::sameName(line.name, "COMPLETED")) keepFirst(lines.completed, line);
      if (ical::sameName(line.name, "DUE")) keepFirst(lines.due, line);
      if (ical::sameName(line.name, "LAST-MODIFIED")) keepFirst(lines.lastModified, line);
    }
  }
  return lines;
}

}  // namespace

std::optional<ReminderDetails> reminderDetailsIn(std::string_view bytes, std::string listId, std::string listTitle) {
  std::optional<ItemFields> item = parseItem(bytes);
  if (!item || !item->isReminder) return std::nullopt;
  return reminderDetailsOfReminder(bytes, std::move(listId), std::move(listTitle));
}

ReminderDetails reminderDetailsOfReminder(std::string_view bytes, std::string listId, std::string listTitle) {
  const DetailLines lines = detailLinesOf(bytes);
  ReminderDetails details;
  if (lines.summary) details.title = ical::unescapeText(ical::valueOf(bytes, *lines.summary));
  // Either says it is done: a COMPLETED whose value cannot be read still
  // says when it was done, only not legibly.
  details.completed =
      lines.completed.has_value() || (lines.status && ical::sameName(ical::valueOf(bytes, *lines.status), "COMPLETED"));
  if (lines.completed) details.completedAt = instantOf(bytes, *lines.completed);
  if (lines.due) details.due = dueOf(bytes, *lines.due);
  if (lines.lastModified) details.modifiedAt = instantOf(bytes, *lines.lastModified);
  details.listId = std::move(listId);
  details.listTitle = std::move(listTitle);
  return details;
}

}  // namespace linkstamp
