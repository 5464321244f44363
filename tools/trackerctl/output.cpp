/*
 * Formats everything trackerctl reports, in one of two modes fixed at construction: JSON lines or
 * readable text. Each Field turns its value into a JSON value at construction, and ToJson and
 * ToText render those values. Event, Failure and Raw write to the output stream. In text mode
 * Progress redraws a single line on the terminal stream, so WriteLine and Raw call EndProgress
 * first to wipe that line before normal output appears.
 */
#include "output.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace trackerctl {

namespace {

nlohmann::json Number(double value) {
  // NaN and infinities become JSON null, which FormatNumber shows as "n/a" and JSON writes as
  // null.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

std::string FormatNumber(const nlohmann::json& value) {
  if (value.is_null()) return "n/a";
  char text[40];
  // %.10g keeps ten significant digits and drops trailing zeros, so 0.1+0.2 prints as 0.3 and
  // 1234.5 as 1234.5.
  std::snprintf(text, sizeof text, "%.10g", value.get<double>());
  return text;
}

}  // namespace

Field::Field(std::string name_, double number, std::string unit_)
    : name(std::move(name_)), unit(std::move(unit_)), value(Number(number)) {}
Field::Field(std::string name_, std::string text) : name(std::move(name_)), value(std::move(text)) {}
Field::Field(std::string name_, const char* text) : name(std::move(name_)), value(std::string(text)) {}
Field::Field(std::string name_, bool flag) : name(std::move(name_)), value(flag) {}

Output::Output(bool json, std::FILE* out, std::FILE* terminal)
    : m_json(json), m_out(out), m_terminal(terminal != nullptr && isatty(fileno(terminal)) ? terminal : nullptr) {}

nlohmann::json Output::ToJson(const Fields& fields) {
  nlohmann::json object = nlohmann::json::object();
  // A field with a unit gets the key name_unit, e.g. x with mm becomes x_mm; when two fields give
  // the same key, the later one wins.
  for (const Field& f : fields) object[f.unit.empty() ? f.name : f.name + "_" + f.unit] = f.value;
  return object;
}

std::string Output::ToText(const Fields& fields) {
  std::string text;
  for (const Field& f : fields) {
    text += "  " + f.name + "=";
    if (f.value.is_string()) {
      text += f.value.get<std::string>();
    } else if (f.value.is_boolean()) {
      text += f.value.get<bool>() ? "yes" : "no";
    } else {
      text += FormatNumber(f.value);
      // A null number gets no unit after it, so a non-finite distance reads "distance=n/a" rather
      // than "n/a mm".
      if (!f.unit.empty() && !f.value.is_null()) text += " " + f.unit;
    }
  }
  return text;
}

void Output::WriteLine(const std::string& line) {
  // A pending progress line is cleared first so the two never share a terminal line.
  EndProgress();
  std::fputs(line.c_str(), m_out);
  std::fputc('\n', m_out);
  std::fflush(m_out);
}

void Output::Event(const std::string& event, const std::string& text, const Fields& fields) {
  if (m_json) {
    nlohmann::json line = {{"event", event}, {"text", text}};
    // update merges the field keys into the object, so a field named event or text would replace
    // those entries.
    line.update(ToJson(fields));
    // Texts from the tracker or from files may hold any byte; replace what is not UTF-8.
    WriteLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  char head[32];
  // The event name is padded to 12 columns so the texts line up; names that do not fit the 32-byte
  // buffer are cut.
  std::snprintf(head, sizeof head, "%-12s ", event.c_str());
  WriteLine(head + text + ToText(fields));
}

void Output::Failure(const std::string& command, int error, const std::string& message, const Context& context) {
  if (m_json) {
    nlohmann::json line = {{"event", "error"}, {"command", command}, {"message", message}};
    // A negative error marks a failure of the tool itself and becomes null, so it cannot be
    // confused with a tracker error 0.
    line["error"] = error >= 0 ? nlohmann::json(error) : nlohmann::json(nullptr);
    nlohmann::json where = nlohmann::json::object();
    if (!context.source.empty()) where["source"] = context.source;
    if (context.line > 0) where["line"] = context.line;
    if (!context.item.empty()) where["item"] = context.item;
    if (!context.paths.empty()) where["paths_tried"] = context.paths;
    if (!context.detail.empty()) where["detail"] = context.detail;
    // context is always present, as an empty object when nothing about the location is known.
    line["context"] = where;
    WriteLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  std::string text = "error        " + command + ": ";
  if (error >= 0) text += "error " + std::to_string(error) + " ";
  text += message;
  // Command-line failures are located by the index of the part, others by source line; e.g. the
  // third part after two '--' separators reads "at command 3 of the command line".
  if (context.line > 0) {
    text += context.source == "command line" ? "\n  at command " + std::to_string(context.line) + " of the command line"
                                             : "\n  at " + context.source + " line " + std::to_string(context.line);
  }
  if (!context.item.empty()) text += (context.line > 0 ? ": " : "\n  in: ") + context.item;
  for (const std::string& p : context.paths) text += "\n  tried " + p;
  if (!context.detail.empty()) text += "\n  " + context.detail;
  WriteLine(text);
}

void Output::Progress(const std::string& operation, const std::string& phase, double elapsedSeconds,
                      const Fields& fields) {
  if (m_json) {
    nlohmann::json line = {{"event", "progress"}, {"operation", operation}, {"phase", phase}};
    line["elapsed_s"] = Number(elapsedSeconds);
    line.update(ToJson(fields));
    WriteLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  // Text-mode progress goes only to a terminal; without one the call writes nothing.
  if (m_terminal == nullptr) return;
  char head[160];
  // \r returns to column 0 and ESC [K clears to the end of the line, so each call overwrites the
  // one before it.
  std::snprintf(head, sizeof head, "\r\033[K%s: %s, %.1f s", operation.c_str(), phase.c_str(), elapsedSeconds);
  std::fputs((head + ToText(fields)).c_str(), m_terminal);
  std::fflush(m_terminal);
  m_progressShown = true;
}

void Output::EndProgress() {
  // The line is wiped only when one was drawn, so ordinary output costs no escape sequence.
  if (!m_progressShown || m_terminal == nullptr) return;
  std::fputs("\r\033[K", m_terminal);
  std::fflush(m_terminal);
  m_progressShown = false;
}

void Output::Raw(const std::string& text) {
  EndProgress();
  // Unlike WriteLine, no newline is added; callers end the text themselves.
  std::fputs(text.c_str(), m_out);
  std::fflush(m_out);
}

}  // namespace trackerctl
