// next_tokens against next_token on sources that cross the read buffer's
// edges: a batch of lexed tokens must give the same tokens, texts, places
// and warnings in the same order, whatever the read moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copy/reader_test_support.h"

namespace tabulon::testing {
namespace {

// The stream as one string: each batch's new warnings, then its tokens,
// all shown after next_tokens returned, while their texts must hold.
std::string read_in_batches(const ScratchDirectory& scratch,
                            std::size_t batch, const ReadOptions& options) {
  auto cache = make_copybook_cache();
  TokenReader reader;
  InDirectory here(scratch.path());
  ReaderWorkspace workspace;
  EXPECT_TRUE(
      open_source(reader, "P.cbl", "P.cbl", options, *cache, workspace));
  std::string seen;
  std::vector<Token> tokens(batch);
  std::size_t warned = 0;
  for (;;) {
    const std::size_t count = next_tokens(reader, tokens);
    if (count == 0) break;
    for (; warned < reader.warnings.size(); ++warned) {
      seen += "[" + std::to_string(reader.warnings[warned].line) + " " +
              reader.warnings[warned].message + "]\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
      seen += shown(tokens[i]) + "@" + std::to_string(tokens[i].position.file) +
              ":" + std::to_string(tokens[i].position.line) + ":" +
              std::to_string(tokens[i].position.column) + "\n";
    }
  }
  for (; warned < reader.warnings.size(); ++warned) {
    seen += "[" + reader.warnings[warned].message + "]\n";
  }
  return seen;
}

// The lines that most often meet a buffer edge: words that end their
// line (kept by the lexer while it looks for a continuation), a continued
// word and literal, a line with a tab, a literal left open, >>IF notes,
// and the words that the reader reads on from.
std::string body(std::size_t copies) {
  std::string text;
  for (std::size_t i = 0; i < copies; ++i) {
    text += fixed("MOVE WS-FIELD-" + std::to_string(i) + " TO WS-OTHER");
    text += fixed("CALL 'PROG" + std::to_string(i % 7) + "' USING A B");
    text += fixed("DISPLAY 'LONG LITERAL THAT GOES ON TO THE END OF THE LIN");
    text += fixed("    'E' CONT", '-');
    text += fixed("MOVE PART");
    text += fixed("    IAL TO X.", '-');
    text += "      \tADD 1\tTO\tCOUNTER.\n";
    text += fixed("*> only a comment");
    text += fixed("comment line", '*');
    if (i % 40 == 0) text += fixed("DISPLAY 'NEVER CLOSED");
    if (i % 50 == 0) text += ">>IF X DEFINED\n" + fixed("MOVE 1 TO Y.") +
                             ">>END-IF\n";
    if (i % 30 == 0) text += fixed("COPY C. EXEC SQL INCLUDE C END-EXEC.");
    if (i % 60 == 0) text += fixed("REPLACE ==WS-OTHER== BY ==OTHER==.");
    if (i % 90 == 0) text += fixed("REPLACE OFF.");
  }
  return text;
}

TEST(TokenBatches, LexedBatchesAreTheSingleTokensAcrossBufferEdges) {
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy", fixed("05 C1 PIC X. 05 C2 PIC X(8)."));
  // A fixed-format line longer than the buffer, whose text is read and
  // whose rest is not, and a free-format one read whole.
  const std::string long_line =
      fixed("MOVE A TO " + std::string(SOURCE_BUFFER_SIZE + 100, 'B'));
  for (const std::size_t shift : {0, 1, 7, 33, 64}) {
    for (const SourceFormat format : {SourceFormat::fixed, SourceFormat::free}) {
      SCOPED_TRACE(shift * 10 + static_cast<int>(format));
      write_file(scratch / "P.cbl", std::string(shift, ' ') + "\n" +
                                        body(900) + long_line + body(900));
      const std::string single =
          read_in_batches(scratch, 1, with_format(format));
      ASSERT_NE(std::string::npos, single.find("unterminated literal"));
      for (const std::size_t batch : {2, 7, 64}) {
        EXPECT_EQ(single, read_in_batches(scratch, batch, with_format(format)))
            << batch;
      }
    }
  }
}

// A copybook replayed from the cache with each kind of REPLACING pair:
// tokens a pair changes inside, pairs that put in tokens of their own or
// none, patterns of several tokens that match or stop one short (reading
// ahead into the copybook's warning, or into a token changed inside),
// and a pair that makes a REPLACE.
TEST(TokenBatches, ReplayedBatchesWithReplacingAreTheSingleTokens) {
  ScratchDirectory scratch;
  write_file(scratch / "C.cpy",
             fixed("01 :TAG:-REC. 05 :TAG:-A PIC X. 05 PRE-B PIC X(8).") +
                 fixed("05 C-SUF PIC 9. MOVE ONE TWO TO ONE THREE.") +
                 fixed("MOVE ONE :TAG:-X TO :TAG:-Y.") +
                 fixed("05 GONE PIC X. 05 ONE") + fixed("'OPEN") +
                 fixed("TWO MAKE OLD-WORD BY NEW-WORD. OLD-WORD."));
  std::string source;
  for (int i = 0; i < 30; ++i) {
    source += fixed("COPY C REPLACING ==:TAG:== BY ==T" + std::to_string(i) +
                    "==");
    source += fixed("    LEADING ==PRE== BY ==POST==");
    source += fixed("    TRAILING ==SUF== BY ==END==");
    source += fixed("    ==ONE TWO== BY ==BOTH== ==GONE== BY ====");
    source += fixed("    ==MAKE== BY ==REPLACE==.");
    source += fixed("MOVE A TO B. COPY C. COPY C REPLACING ==X== BY ==Y==.");
  }
  write_file(scratch / "P.cbl", source);
  const std::string single = read_in_batches(scratch, 1, {});
  ASSERT_NE(std::string::npos, single.find("T7-REC"));
  ASSERT_NE(std::string::npos, single.find("POST-B"));
  ASSERT_NE(std::string::npos, single.find("C-END"));
  ASSERT_NE(std::string::npos, single.find("BOTH"));
  ASSERT_NE(std::string::npos, single.find("NEW-WORD"));
  for (const std::size_t batch : {2, 3, 7, 64}) {
    EXPECT_EQ(single, read_in_batches(scratch, batch, {})) << batch;
  }
}

}  // namespace
}  // namespace tabulon::testing
