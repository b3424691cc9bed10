// statements/statement_scanner.h: COBOL statements read one token at a time.
//
// A StatementScanner is fed the tokens of one source (lexer/token.h), in
// the order the reader yields them, and builds that source's FileResult:
// its program units, their ENTRY names, and every CALL and EXEC CICS LINK
// or XCTL, with the dynamic ones resolved within their unit. It keeps no
// tokens: for each open program unit it keeps only the data names that
// have a VALUE literal or are named by a MOVE, and what those MOVEs move;
// it resolves the unit's dynamic calls when the unit ends and then drops
// them. It reads no file and knows nothing of the reader, so a test can
// feed it tokens of its own; positions become display paths and COPY
// chains through the file and chain tables it is given.
//
// Rules where COBOL leaves a choice:
// - Text before a PROGRAM-ID belongs to the unit that PROGRAM-ID opens. A
//   file with no PROGRAM-ID is one unit named after its file's base name
//   (file_base_name), defined at line 1. A call after the END PROGRAM of
//   the last outermost unit counts as that unit's, with a warning.
// - A PROGRAM-ID inside an open unit opens the innermost unit. It is
//   nested in the open one only if that one's own END PROGRAM follows.
//   A unit that an outer END PROGRAM ends, or the end of the file, has
//   no nested units: those opened inside it pass to the unit around it,
//   or are outermost. "missing END PROGRAM NAME" is warned at the outer
//   END PROGRAM in the first case, and at the unit's PROGRAM-ID for a
//   unit that the end of the file ends unless it is the last unit opened
//   and holds none (the one unit of a file needs no END PROGRAM). An END
//   PROGRAM naming no open unit ends the innermost one, with a warning.
// - A PROGRAM-ID followed by no name, or by a reserved word that opens a
//   division, section, paragraph or statement (PROCEDURE, DATA,
//   WORKING-STORAGE, CALL...), opens no unit: "PROGRAM-ID without a
//   name". A literal names a unit whatever it holds.
// - A name the reader cut at TOKEN_TEXT_LIMIT bytes, as a CALL, LINK or
//   XCTL target or a PROGRAM-ID, warns "name longer than 4096 bytes, cut"
//   at its line, once per use; it counts as its first 4096 bytes.
// - `PROGRAM-ID. name AS 'literal'` adds the literal as an ENTRY name;
//   `SET pointer TO ENTRY 'name'` adds none.
// - CALL, EXEC CICS LINK and XCTL count anywhere in a unit but after an
//   IDENTIFICATION (ID), ENVIRONMENT or DATA DIVISION header, up to the
//   PROCEDURE DIVISION header or an END PROGRAM; text with no division
//   header (a fragment) counts. Between CALL
//   and its target, STATIC, STDCALL, WINAPI, PASCAL, CDECL and FASTCALL
//   are skipped, and so is any word directly followed by a literal (a
//   call convention's mnemonic name). A CALL followed by a period, a
//   parenthesis, a literal that names nothing (blank, X'..') or a word
//   that cannot be a data name (USING, a verb, END-CALL...) is
//   `malformed`.
// - An EXEC block ends at END-EXEC; a period, another EXEC or a
//   PROGRAM-ID ends it too, with the warning "EXEC block without
//   END-EXEC" at the EXEC, and a LINK or XCTL read up to there still
//   counts. A LINK or XCTL without a readable PROGRAM(...) is `malformed`.
//   A CALL inside any EXEC block (EXEC SQL CALL) is no call.
// - `FUNCTION name`, with or without arguments, is a site of kind
//   `function` at the word FUNCTION wherever a CALL counts, inside a MOVE
//   or any other statement too, unless `name` is an intrinsic function's
//   (model/intrinsic_functions.h) and the unit declares no prototype of
//   that name: whether it names a function of the tree is the graph's to
//   decide, which knows the tree's FUNCTION-IDs. In
//   the REPOSITORY paragraph and the DATA DIVISION it counts no more
//   than a CALL does (it declares, or is worked out when compiling), nor
//   in an EXEC block, nor as END FUNCTION; FUNCTION before a reserved
//   word or anything but a word is no site. A REPOSITORY paragraph's
//   `FUNCTION name [AS literal]` (not ... INTRINSIC, not ALL INTRINSIC)
//   declares a prototype, which COBOL lets its unit and those nested in
//   it invoke by name alone: there `name(` is a function site at the
//   name, and `name` without arguments is not (PERFORM of a paragraph
//   of that name invokes nothing).
// - A site through a data name takes the values that reach it on some
//   path of its unit, as dataflow/reaching_values.h follows them over the
//   unit's tokens, which the scanner keeps while the unit is open (in
//   the workspace, bounded). The names whose values are followed are the
//   site's and every name MOVEd into one of them, as the unit's facts
//   record them. A site the analysis does not find takes every literal
//   of the facts, open. The values of one site come in the order their
//   first step stands; a value equal to an earlier one (case-insensitively,
//   trailing blanks dropped) is left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "copy/token_reader.h"
#include "lexer/token.h"
#include "model/file_result.h"
#include "dataflow/reaching_values.h"
#include "dataflow/unit_tokens.h"
#include "statements/data_name_facts.h"
#include "statements/word_class.h"

namespace tabulon {

struct StatementScannerState;

// What a thread's scanners reuse from source to source: the fact stores of
// the units they read, one per nesting depth, cleared and bounded
// (statements/data_name_facts.h) when a scanner is done with them. One per
// thread, passed in by whoever owns the threads; never shared by two
// scanners at once.
struct StatementWorkspace {
  std::vector<FactStore> stores;
  // The tokens of the units open, for the analysis of their values
  // (dataflow/), one per nesting depth beside `stores`.
  std::vector<UnitTokens> tokens;
  // What that analysis reuses from unit to unit.
  FlowWorkspace flow;
};

// Scans one source with the stores of `workspace`, which must outlive it.
// Not shared between threads.
struct StatementScanner {
  explicit StatementScanner(StatementWorkspace& workspace);
  ~StatementScanner();
  StatementScanner(const StatementScanner&) = delete;
  StatementScanner& operator=(const StatementScanner&) = delete;

  StatementWorkspace* workspace = nullptr;
  std::unique_ptr<StatementScannerState> state;
};

// Starts a scan whose units, calls and warnings go to `result`, which
// must outlive the scan and whose `path` (the source's display path)
// names the unit of a file with no PROGRAM-ID. `files` and `chains` are
// the reader's tables (TokenReader::files and ::chains); they must
// outlive the scan and may grow during it, as long as every index a
// token carries is in them when the token is scanned. Restarts a
// scanner that was used before with a state of its own.
void start_scan(StatementScanner& scanner, FileResult& result,
                const std::vector<std::string>& files,
                const std::vector<std::vector<CopySite>>& chains);

// Reads the next token of the source. Allocates nothing unless the token
// adds a unit or a call, or a fact about a data name that outgrows the
// storage earlier units left in the workspace (kept, up to a bound, from
// unit to unit and source to source). A word whose `word_class` is not 0
// must carry scanner_word_class (statements/word_class.h) of its text,
// which is then not worked out again; one with 0 is classified here.
void scan_token(StatementScanner& scanner, const Token& token);

// Ends the source: ends the units still open, resolves their calls and
// leaves the result complete, the calls in the order their verbs stand
// in the token stream. Nothing may be scanned after it until the next
// start_scan.
void finish_scan(StatementScanner& scanner);

// The name of the unit of a file with no PROGRAM-ID: the last component
// of `path` up to its first period ("src/PAY.V2.cbl" gives "PAY"), or the
// whole component when that would be empty (".cbl" gives ".cbl").
std::string file_base_name(std::string_view path);

}  // namespace tabulon
