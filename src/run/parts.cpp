/*
 * Turns a room's entries into the messages to send, as the bot's settings want them. SplitForRoom
 * translates the settings into split options, lets plan::SplitPlan cut the plan within the budget
 * and moves the results into a RoomParts. When entries are recorded for alerts, the hidden fields
 * are blanked before the split, so the record never holds their values.
 */
#include "run/parts.h"

#include "plan/compose.h"
#include "plan/split.h"

namespace run {

bool MentionsNobody(const config::Bot& bot) { return bot.editInPlace; }

bool ForReaders(const config::Bot& bot) {
  return bot.editInPlace && (bot.notifyChanges || bot.layout == config::Layout::kTable);
}

// Works on a copy and empties fields through their member pointers; the entries themselves stay,
// in number and order.
plan::Entries Blanked(const plan::Entries& entries, plan::FieldSet hidden) {
  plan::Entries out = entries;
  for (plan::Entry& entry : out) {
    for (const plan::Field& field : plan::kFields) {
      if (hidden.Has(field)) (entry.*field.member).clear();
    }
  }
  return out;
}

error::Result<RoomParts> SplitForRoom(const config::Bot& bot, const plan::Entries& today,
                                      const plan::Entries& nextDay, plan::FieldSet hidden,
                                      size_t budget) {
  plan::SplitOptions options;
  options.compose.hidden = hidden;
  options.compose.layout =
      bot.layout == config::Layout::kTable ? plan::Layout::kTable : plan::Layout::kList;
  options.partLines = ForReaders(bot);
  // Narrower than ForReaders: in edit mode, the table layout without notifyChanges turns on the
  // part lines but records no entries.
  options.recordEntries = bot.editInPlace && bot.notifyChanges;
  // The parts are composed from the blanked entries too: what they show is the same, and the
  // sizes the split adds up count the record as it is sent.
  auto split = options.recordEntries ? plan::SplitPlan(Blanked(today, hidden),
                                                       Blanked(nextDay, hidden), budget, options)
                                     : plan::SplitPlan(today, nextDay, budget, options);
  if (!split) return split.error();
  RoomParts out;
  // Without a record, shown stays empty, just as entries does.
  if (options.recordEntries) out.shown = {Blanked(today, hidden), Blanked(nextDay, hidden)};
  out.noMentions = MentionsNobody(bot);
  // Parts and entries grow in step, so entries[i] belongs to parts[i]; ClientRoom picks a part's
  // entries by that position.
  for (plan::Part& part : *split) {
    part.content.msgType = bot.msgType;
    out.parts.push_back(std::move(part.content));
    if (options.recordEntries) out.entries.push_back(std::move(part.entriesJson));
  }
  return out;
}

}  // namespace run
