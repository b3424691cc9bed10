/*
 * Builds each output line in pieces on the caller's string. A fixed-format line goes through
 * begin_fixed (sequence area and indicator), its text, then end_fixed (padding and
 * identification); free-format and raw lines append their text directly. All of them finish in
 * end_line, whose count feeds the next sequence number.
 */
#include "bench/source_writer.h"

namespace tabulon::tree_gen {

void SourceWriter::fixed(char indicator, std::string_view text) {
  begin_fixed(indicator);
  out.append(text);
  end_fixed(text.size());
}

void SourceWriter::code(unsigned indent, std::string_view text) {
  if (free) {
    out.append(indent + free_margin, ' ');
    out.append(text);
    end_line();
    return;
  }
  unsigned line_indent = indent;
  while (line_indent + text.size() > FIXED_CODE_COLUMNS) {
    const std::size_t room = FIXED_CODE_COLUMNS - line_indent;
    std::size_t cut = 0;
    char quote = 0;
    // A blank at index `room` still counts, since the text before it exactly fills the line. Cuts
    // fall outside literals, so each remainder starts with no quote open.
    for (std::size_t i = 0; i < text.size() && i <= room; ++i) {
      const char c = text[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ' ') {
        cut = i;
      }
    }
    // Also taken when the only blank is at index 0, so every pass emits some text.
    if (cut == 0) break;  // one word longer than the line: left long
    emit_fixed(line_indent, text.substr(0, cut));
    text.remove_prefix(cut + 1);
    line_indent = indent + 4;
  }
  emit_fixed(line_indent, text);
}

void SourceWriter::comment(std::string_view text) {
  if (free) {
    out.append(free_margin, ' ');
    out.append("*> ");
    out.append(text);
    end_line();
  } else {
    fixed(rng.chance(30) ? '/' : '*', text.substr(0, FIXED_CODE_COLUMNS));
  }
}

void SourceWriter::blank() {
  if (free || !sequence_numbers) {
    end_line();
  } else {
    fixed(' ', "");
  }
}

void SourceWriter::debugging(std::string_view text) {
  if (free) {
    out.append(">>D ");
    out.append(text);
    end_line();
  } else {
    begin_fixed('D');
    out.append("    ");
    out.append(text);
    end_fixed(text.size() + 4);
  }
}

void SourceWriter::continued_display(std::string_view first,
                                     std::string_view rest) {
  std::string line = "    DISPLAY '";
  line.append(first);
  while (line.size() < FIXED_CODE_COLUMNS) line.push_back('-');
  // Cuts an overlong `first`; the literal stays open through the last code column, and the `-`
  // line resumes it with a new quote.
  line.resize(FIXED_CODE_COLUMNS);
  fixed(' ', line);
  std::string second = "    '";
  second.append(rest).append("'.");
  fixed('-', second);
}

void SourceWriter::raw(std::string_view text) {
  out.append(text);
  end_line();
}

void SourceWriter::switch_to_free() {
  fixed(' ', ">>SOURCE FORMAT IS FREE");
  free = true;
}

void SourceWriter::begin_fixed(char indicator) {
  if (sequence_numbers) {
    out.append(
        digits(static_cast<unsigned>((line_count + 1) * 100 % 1000000), 6));
  } else {
    out.append(6, ' ');
  }
  out.push_back(indicator);
}

void SourceWriter::end_fixed(std::size_t width) {
  // An overlong line gets no identification; the unsigned subtraction would wrap.
  if (identification_area && width <= FIXED_CODE_COLUMNS) {
    out.append(FIXED_CODE_COLUMNS - width, ' ');
    out.append(identification);
  }
  end_line();
}

void SourceWriter::emit_fixed(unsigned indent, std::string_view text) {
  begin_fixed(' ');
  out.append(indent, ' ');
  out.append(text);
  end_fixed(indent + text.size());
}

void SourceWriter::end_line() {
  if (crlf) out.push_back('\r');
  out.push_back('\n');
  ++line_count;
}
}  // namespace tabulon::tree_gen
