/*
 * Drives the language server in-process, with no thread or stream: a test writes sources to a
 * temporary tree, feeds messages to handle_message and reads what came out of the `send` hook.
 * What the server sends is kept in order in one list, in which responses are found by id and
 * diagnostics by document. By default the first scan runs inside the call that needs it; tests of
 * waiting and progress set a `start_scan` hook before they initialize, keep the plans and deliver
 * the outcomes by hand. Edits take effect at flush_edits or at the next request.
 */
#include "lsp/server/server.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp/protocol/file_uri.h"

namespace tabulon {
namespace {

// A source tree in a fresh directory, removed afterwards.
struct Tree {
  // mkdtemp replaces the XXXXXX in place, so the template must be a writable string; `root` takes
  // a copy of the result, as `pattern` ends with the constructor.
  Tree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lsp-test.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~Tree() { std::filesystem::remove_all(root); }
  // Creates the missing directories first, so a name such as "src/P.cbl" works. Binary mode keeps
  // CR LF as given, and the temporary stream is closed at the end of its statement, so the server
  // reads the whole text once this returns.
  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string uri(const std::string& name) const { return file_uri_of_path(root + "/" + name); }
  std::string root;
};

// Fixed-format lines: code from column 8.
std::string cobol(std::initializer_list<const char*> lines) {
  // The seven blanks decide where the tests' positions fall: a 0-based character is 7 plus the
  // offset in the string. In "PROGRAM-ID. MAIN." the name has offset 12, so it starts at character
  // 19, and a request at 20 lands inside it.
  std::string text;
  for (const char* line : lines) text += std::string("       ") + line + "\n";
  return text;
}

// Plays the client. The `send` hook captures `this`, so a Session must stay where it was built: a
// copy's server would still append to the first one's `sent`.
struct Session {
  Session() {
    server.hooks.send = [this](const std::string& body) { sent.push_back(parse_json(body)); };
  }
  void notify(const std::string& method, Json params) {
    handle_message(server, make_notification(method, std::move(params)));
  }
  // The response to request `method`, after whatever else it sent.
  Json request(const std::string& method, Json params) {
    // Looks only at what this call added. The server numbers its own requests too, so an equal id
    // is not enough: a message with a `method` is skipped. A request left waiting for the scan has
    // no response yet and gives a null value.
    const std::size_t before = sent.size();
    const int id = next_id++;
    handle_message(server, make_request(Json(id), method, std::move(params)));
    for (std::size_t i = before; i < sent.size(); ++i) {
      if (member(sent[i], "method") == nullptr && sent[i]["id"] == id) return sent[i];
    }
    return Json();
  }
  Json initialize(const Tree& tree, Json capabilities = Json::object()) {
    Json reply = request("initialize", Json{{"rootUri", file_uri_of_path(tree.root)},
                                            {"capabilities", std::move(capabilities)}});
    // With no `start_scan` hook the first scan has run by the time this returns, so the tests can
    // query at once. The value returned is the reply to `initialize`, which holds the
    // capabilities.
    notify("initialized", Json::object());
    return reply;
  }
  void open(const Tree& tree, const std::string& name, const std::string& text) {
    notify("textDocument/didOpen",
           Json{{"textDocument",
                 {{"uri", tree.uri(name)}, {"languageId", "cobol"}, {"version", 1},
                  {"text", text}}}});
    // Stands in for the idle input: didOpen just marks the file, and the scan that publishes its
    // diagnostics happens here.
    flush_edits(server);
  }
  Json at(const Tree& tree, const std::string& name, int line, int character) {
    return Json{{"textDocument", {{"uri", tree.uri(name)}}},
                {"position", {{"line", line}, {"character", character}}}};
  }
  // The last diagnostics published for `uri`.
  Json diagnostics(const std::string& uri) {
    // The loop runs to the end so that a later publication replaces an earlier one. The result
    // stays null when nothing was published for `uri`, and is an empty array when the last
    // publication cleared the list.
    Json found;
    for (const Json& message : sent) {
      if (message.value("method", "") == "textDocument/publishDiagnostics" &&
          message["params"]["uri"] == uri) {
        found = message["params"]["diagnostics"];
      }
    }
    return found;
  }
  std::vector<std::string> codes(const std::string& uri) {
    std::vector<std::string> out;
    for (const Json& diagnostic : diagnostics(uri)) out.push_back(diagnostic["code"]);
    return out;
  }
  Server server;
  std::vector<Json> sent;
  int next_id = 1;
};

int error_code(const Json& reply) {
  const Json* error = member(reply, "error");
  return error == nullptr ? 0 : (*error)["code"].get<int>();
}

// A small application: MAIN calls SUB by literal, PICK through a data
// name of two values, and LOGGER from a copybook.
void write_application(Tree& tree) {
  tree.write("MAIN.cbl", cobol({"IDENTIFICATION DIVISION.",
                                "PROGRAM-ID. MAIN.",
                                "DATA DIVISION.",
                                "WORKING-STORAGE SECTION.",
                                "01 WS-PGM PIC X(8) VALUE 'SUBA'.",
                                "PROCEDURE DIVISION.",
                                "    CALL 'SUB' USING BY CONTENT WS-PGM.",
                                "    IF RETURN-CODE = 0 MOVE 'SUBB' TO WS-PGM.",
                                "    CALL WS-PGM.",
                                "    COPY LOGCALL.",
                                "    GOBACK."}));
  tree.write("SUB.cbl", cobol({"IDENTIFICATION DIVISION.", "PROGRAM-ID. SUB.",
                               "PROCEDURE DIVISION.", "    CALL 'NOWHERE'.",
                               "    GOBACK."}));
  tree.write("SUBA.cbl", cobol({"PROGRAM-ID. SUBA.", "PROCEDURE DIVISION.", "GOBACK."}));
  tree.write("SUBB.cbl", cobol({"PROGRAM-ID. SUBB.", "PROCEDURE DIVISION.", "GOBACK."}));
  tree.write("LOGGER.cbl", cobol({"PROGRAM-ID. LOGGER.", "PROCEDURE DIVISION.", "GOBACK."}));
  tree.write("LOGCALL.cpy", cobol({"    CALL 'LOGGER'."}));
}

TEST(ServerLifecycle, AnswersEachPhaseAsTheProtocolSays) {
  Tree tree;
  Session session;
  EXPECT_EQ(SERVER_NOT_INITIALIZED, error_code(session.request("textDocument/hover", Json::object())));
  const Json reply = session.initialize(tree);
  EXPECT_EQ(true, reply["result"]["capabilities"]["callHierarchyProvider"]);
  EXPECT_EQ("utf-16", reply["result"]["capabilities"]["positionEncoding"]);
  // handle_request passes `initialize` on whatever the phase, so this error comes from
  // handle_initialize.
  EXPECT_EQ(INVALID_REQUEST, error_code(session.request("initialize", Json::object())));
  EXPECT_EQ(METHOD_NOT_FOUND, error_code(session.request("no/such", Json::object())));
  const std::size_t before = session.sent.size();
  session.notify("no/such/notification", Json::object());
  session.notify("$/setTrace", Json{{"value", "off"}});
  EXPECT_EQ(before, session.sent.size());
  EXPECT_EQ(nullptr, session.request("shutdown", nullptr)["result"]);
  EXPECT_EQ(INVALID_REQUEST, error_code(session.request("workspace/symbol", Json::object())));
  session.notify("exit", nullptr);
  EXPECT_TRUE(session.server.exit_requested);
  EXPECT_EQ(0, session.server.exit_status);
}

TEST(ServerLifecycle, ExitWithoutShutdownIsStatusOne) {
  Session session;
  session.notify("exit", nullptr);
  EXPECT_TRUE(session.server.exit_requested);
  EXPECT_EQ(1, session.server.exit_status);
}

TEST(ServerLifecycle, TakesUtf8WhenTheClientOffersIt) {
  Tree tree;
  Session session;
  const Json reply = session.initialize(
      tree, Json{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}});
  EXPECT_EQ("utf-8", reply["result"]["capabilities"]["positionEncoding"]);
}

TEST(ServerBadInput, AnswersErrorsAndGoesOn) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  handle_parse_error(session.server);
  EXPECT_EQ(PARSE_ERROR, error_code(session.sent.back()));
  EXPECT_EQ(nullptr, session.sent.back()["id"]);
  // An unknown method with a good id would give METHOD_NOT_FOUND; the fractional id makes the
  // message invalid before its method is looked at.
  handle_message(session.server, parse_json(R"({"jsonrpc":"2.0","id":1.5,"method":"x"})"));
  EXPECT_EQ(INVALID_REQUEST, error_code(session.sent.back()));
  handle_message(session.server, parse_json(R"([])"));
  EXPECT_EQ(INVALID_REQUEST, error_code(session.sent.back()));
  EXPECT_EQ(INVALID_PARAMS,
            error_code(session.request("textDocument/definition", Json{{"textDocument", 3}})));
  // MAIN.cbl is on disk but was never opened, so there is no editor text to change. A notification
  // cannot get an error response, so the problem is reported by window/logMessage.
  Json unopened = Json::object();
  unopened["textDocument"] = Json{{"uri", tree.uri("MAIN.cbl")}, {"version", 2}};
  unopened["contentChanges"] = Json::array({Json{{"text", "x"}}});
  session.notify("textDocument/didChange", unopened);
  EXPECT_EQ("window/logMessage", session.sent.back()["method"]);
  // Positions past the end of a line and of the file: nothing there.
  EXPECT_EQ(nullptr, session.request("textDocument/definition",
                                     session.at(tree, "MAIN.cbl", 6, 5000))["result"]);
  EXPECT_EQ(nullptr, session.request("textDocument/hover",
                                     session.at(tree, "MAIN.cbl", 90000, 0))["result"]);
  // Outside the workspace: empty, not an error.
  Json outside{{"textDocument", {{"uri", "file:///elsewhere/X.cbl"}}},
               {"position", {{"line", 0}, {"character", 0}}},
               {"context", {{"includeDeclaration", true}}}};
  EXPECT_EQ(Json::array(), session.request("textDocument/references", outside)["result"]);
  EXPECT_EQ(nullptr, session.request("textDocument/prepareCallHierarchy", outside)["result"]);
  EXPECT_EQ(1u, session.request("workspace/symbol", Json{{"query", "mai"}})["result"].size());
}

TEST(ServerCallHierarchy, IncomingCallsReportCopybookCallsAtTheCopy) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  // The call of LOGGER stands in a copybook; ask at its PROGRAM-ID.
  const Json prepared = session.request("textDocument/prepareCallHierarchy",
                                        session.at(tree, "LOGGER.cbl", 0, 20));
  ASSERT_EQ(1u, prepared["result"].size());
  EXPECT_EQ("LOGGER", prepared["result"][0]["name"]);
  // The item goes back as the server gave it: the second step of a call hierarchy identifies the
  // program by that item alone.
  const Json incoming = session.request("callHierarchy/incomingCalls",
                                        Json{{"item", prepared["result"][0]}});
  ASSERT_EQ(1u, incoming["result"].size());
  const Json& call = incoming["result"][0];
  // The caller is the program that copies the copybook, not LOGCALL.cpy, although the CALL is
  // written there.
  EXPECT_EQ("MAIN", call["from"]["name"]);
  EXPECT_EQ(tree.uri("MAIN.cbl"), call["from"]["uri"]);
  // The COPY name on line 10 (0-based 9), columns of "LOGCALL".
  EXPECT_EQ((Json{{{"start", {{"line", 9}, {"character", 16}}},
                   {"end", {{"line", 9}, {"character", 23}}}}}),
            call["fromRanges"]);
  // The detail keeps the real place of the CALL, with a line counted from 1, unlike the 0-based
  // ranges.
  EXPECT_NE(std::string::npos,
            call["from"]["detail"].get<std::string>().find("LOGCALL.cpy:1"));
}

TEST(ServerCallHierarchy, DataNameWithSeveralValuesIsOneVariableItem) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  // CALL WS-PGM on line 9 (0-based 8), the data name from column 16.
  const Json prepared = session.request("textDocument/prepareCallHierarchy",
                                        session.at(tree, "MAIN.cbl", 8, 17));
  ASSERT_EQ(1u, prepared["result"].size());
  EXPECT_EQ("WS-PGM", prepared["result"][0]["name"]);
  // 13 is Variable in the protocol's SymbolKind: the item stands for the data name itself, not for
  // one of the programs it may name.
  EXPECT_EQ(13, prepared["result"][0]["kind"]);
  const Json outgoing = session.request("callHierarchy/outgoingCalls",
                                        Json{{"item", prepared["result"][0]}});
  std::vector<std::string> names;
  for (const Json& call : outgoing["result"]) names.push_back(call["to"]["name"]);
  EXPECT_EQ((std::vector<std::string>{"SUBA", "SUBB"}), names);
  const Json definition =
      session.request("textDocument/definition", session.at(tree, "MAIN.cbl", 8, 17));
  ASSERT_EQ(2u, definition["result"].size());
  EXPECT_EQ(tree.uri("SUBA.cbl"), definition["result"][0]["uri"]);
}

TEST(ServerCallHierarchy, OutgoingCallsOfAProgram) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  const Json prepared = session.request("textDocument/prepareCallHierarchy",
                                        session.at(tree, "MAIN.cbl", 1, 20));
  ASSERT_EQ(1u, prepared["result"].size());
  const Json outgoing = session.request("callHierarchy/outgoingCalls",
                                        Json{{"item", prepared["result"][0]}});
  std::vector<std::string> names;
  for (const Json& call : outgoing["result"]) names.push_back(call["to"]["name"]);
  EXPECT_EQ((std::vector<std::string>{"SUB", "SUBA", "SUBB", "LOGGER"}), names);
}

// FUNCTION ADD-TAX of a FUNCTION-ID in another file is a call both
// ways; FUNCTION LENGTH, an intrinsic, is no call and no missing program.
TEST(ServerCallHierarchy, FunctionOfTheWorkspaceIsACallAndAnIntrinsicNone) {
  Tree tree;
  const std::string main_text = cobol({"PROGRAM-ID. MAIN.",
                                       "PROCEDURE DIVISION.",
                                       "    COMPUTE X = FUNCTION ADD-TAX(X)",
                                       "        + FUNCTION LENGTH(X).",
                                       "    CALL 'NOWHERE'."});
  tree.write("MAIN.cbl", main_text);
  tree.write("TAX.cbl", cobol({"FUNCTION-ID. ADD-TAX.", "PROCEDURE DIVISION.",
                               "    GOBACK.", "END FUNCTION ADD-TAX."}));
  Session session;
  session.initialize(tree);
  const Json main = session.request("textDocument/prepareCallHierarchy",
                                    session.at(tree, "MAIN.cbl", 0, 20));
  ASSERT_EQ(1u, main["result"].size());
  const Json outgoing = session.request("callHierarchy/outgoingCalls",
                                        Json{{"item", main["result"][0]}});
  ASSERT_EQ(2u, outgoing["result"].size()) << outgoing;
  EXPECT_EQ("ADD-TAX", outgoing["result"][0]["to"]["name"]);
  EXPECT_EQ("NOWHERE", outgoing["result"][1]["to"]["name"]);
  EXPECT_EQ(tree.uri("TAX.cbl"), outgoing["result"][0]["to"]["uri"]);
  // ADD-TAX starts at 7 + 13 = 20, so character 23 is its hyphen, which belongs to the name.
  const Json function = session.request("textDocument/prepareCallHierarchy",
                                        session.at(tree, "TAX.cbl", 0, 23));
  ASSERT_EQ(1u, function["result"].size());
  const Json incoming = session.request("callHierarchy/incomingCalls",
                                        Json{{"item", function["result"][0]}});
  ASSERT_EQ(1u, incoming["result"].size()) << incoming;
  EXPECT_EQ("MAIN", incoming["result"][0]["from"]["name"]);
  // FUNCTION LENGTH on line 4 (0-based 3): nothing stands there.
  EXPECT_TRUE(session.request("textDocument/prepareCallHierarchy",
                              session.at(tree, "MAIN.cbl", 3, 22))["result"]
                  .is_null());
  // Diagnostics go to open documents, so MAIN.cbl is opened with the text it has on disk. The
  // single code is NOWHERE's; a second would mean that LENGTH was taken for a missing program.
  session.open(tree, "MAIN.cbl", main_text);
  EXPECT_EQ((std::vector<std::string>{"missing-program"}),
            session.codes(tree.uri("MAIN.cbl")));
}

TEST(ServerEdits, AnswersFromTheNewestTextAndPublishesDiagnostics) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  const std::string text = cobol({"PROGRAM-ID. SUB.", "PROCEDURE DIVISION.",
                                  "    CALL 'NOWHERE'.", "    GOBACK."});
  session.open(tree, "SUB.cbl", text);
  EXPECT_EQ((std::vector<std::string>{"missing-program"}), session.codes(tree.uri("SUB.cbl")));
  // Incremental: NOWHERE becomes SUBA (line 2, characters 17-24).
  Json change = Json::object();
  // NOWHERE starts at 7 + 4 + 6 = 17, after the blanks and `CALL '`, and its 7 letters end before
  // 24; the end is exclusive.
  change["range"] = Json{{"start", {{"line", 2}, {"character", 17}}},
                         {"end", {{"line", 2}, {"character", 24}}}};
  change["text"] = "SUBA";
  Json changed = Json::object();
  changed["textDocument"] = Json{{"uri", tree.uri("SUB.cbl")}, {"version", 2}};
  changed["contentChanges"] = Json::array({change});
  // No flush_edits here: the request below must flush the edit itself before it answers, or
  // SUB.cbl would be absent from the references.
  session.notify("textDocument/didChange", changed);
  const Json references = session.request(
      "textDocument/references", session.at(tree, "SUBA.cbl", 0, 20));
  std::vector<std::string> uris;
  for (const Json& location : references["result"]) uris.push_back(location["uri"]);
  EXPECT_EQ((std::vector<std::string>{tree.uri("MAIN.cbl"), tree.uri("SUB.cbl")}), uris);
  EXPECT_EQ(std::vector<std::string>{}, session.codes(tree.uri("SUB.cbl")));
  // A full change back, then close: the disk's text counts again.
  Json full = Json::object();
  full["textDocument"] = Json{{"uri", tree.uri("SUB.cbl")}, {"version", 3}};
  full["contentChanges"] = Json::array({Json{{"text", text}}});
  session.notify("textDocument/didChange", full);
  flush_edits(session.server);
  EXPECT_EQ((std::vector<std::string>{"missing-program"}), session.codes(tree.uri("SUB.cbl")));
}

// A change whose range is not a pair of valid positions is ignored
// whole: applied at a guessed place it would corrupt the text the
// answers come from.
TEST(ServerEdits, ChangeWithAnInvalidRangeLeavesTheText) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  const std::string text = cobol({"PROGRAM-ID. SUB.", "PROCEDURE DIVISION.",
                                  "    CALL 'NOWHERE'.", "    GOBACK."});
  session.open(tree, "SUB.cbl", text);
  // Four ways to be invalid: a negative character, a line given as a string, no `end`, and a start
  // without a character. The other parts of each range are good, so the bad part is the one thing
  // that can cause the refusal.
  const Json ranges[] = {
      Json{{"start", {{"line", 2}, {"character", -1}}},
           {"end", {{"line", 2}, {"character", 24}}}},
      Json{{"start", {{"line", 2}, {"character", 17}}},
           {"end", {{"line", "2"}, {"character", 24}}}},
      Json{{"start", {{"line", 2}, {"character", 17}}}},
      Json{{"start", {{"line", 2}}}, {"end", {{"line", 2}, {"character", 24}}}},
  };
  // Versions go up with each change, ignored ones included: the loop uses 2 to 5, and the valid
  // change at the end gets 6.
  int version = 2;
  for (const Json& range : ranges) {
    SCOPED_TRACE(range.dump());
    Json change = Json::object();
    change["range"] = range;
    change["text"] = "SUBA";
    Json changed = Json::object();
    changed["textDocument"] =
        Json{{"uri", tree.uri("SUB.cbl")}, {"version", version++}};
    changed["contentChanges"] = Json::array({change});
    session.notify("textDocument/didChange", changed);
    // Flushed each time, so that a change applied by mistake would show at once. Diagnostics are
    // published when they change, so with the text intact the list from the opening is still the
    // last.
    flush_edits(session.server);
    EXPECT_EQ((std::vector<std::string>{"missing-program"}),
              session.codes(tree.uri("SUB.cbl")));
  }
  // The text is still the opened one, byte for byte: NOWHERE stands at
  // characters 17-24 of line 2, where a valid change replaces it.
  Json change = Json::object();
  change["range"] = Json{{"start", {{"line", 2}, {"character", 17}}},
                         {"end", {{"line", 2}, {"character", 24}}}};
  change["text"] = "SUBA";
  Json changed = Json::object();
  changed["textDocument"] =
      Json{{"uri", tree.uri("SUB.cbl")}, {"version", version}};
  changed["contentChanges"] = Json::array({change});
  session.notify("textDocument/didChange", changed);
  flush_edits(session.server);
  // A text shifted by an earlier change would leave a name that no program has, and
  // `missing-program` would remain.
  EXPECT_EQ(std::vector<std::string>{}, session.codes(tree.uri("SUB.cbl")));
}

TEST(ServerEdits, CopybookEditScansTheProgramsThatCopyIt) {
  Tree tree;
  write_application(tree);
  Session session;
  session.initialize(tree);
  // The editor's text replaces the disk's, where the copybook calls LOGGER. MAIN.cbl is not open,
  // yet it must be scanned again, as its calls depend on the copybook.
  session.open(tree, "LOGCALL.cpy", cobol({"    CALL 'SUB'."}));
  const Json incoming_logger = session.request(
      "textDocument/references", session.at(tree, "LOGGER.cbl", 0, 20));
  EXPECT_EQ(Json::array(), incoming_logger["result"]);
  const Json references =
      session.request("textDocument/references", session.at(tree, "SUB.cbl", 1, 20));
  ASSERT_EQ(2u, references["result"].size());  // CALL 'SUB' and the COPY
  // Every COPY of the copybook, asked in the copybook itself.
  const Json copies =
      session.request("textDocument/references", session.at(tree, "LOGCALL.cpy", 0, 0));
  // Character 0 is before the code and on no name, so the answer is about the copybook as a whole:
  // the one COPY, in MAIN.cbl.
  ASSERT_EQ(1u, copies["result"].size());
  EXPECT_EQ(tree.uri("MAIN.cbl"), copies["result"][0]["uri"]);
  const Json links = session.request(
      "textDocument/documentLink", Json{{"textDocument", {{"uri", tree.uri("MAIN.cbl")}}}});
  ASSERT_EQ(1u, links["result"].size());
  EXPECT_EQ(tree.uri("LOGCALL.cpy"), links["result"][0]["target"]);
}

TEST(ServerNavigation, ReferencesOfANestedCopyStandOnItsLineInTheCopybook) {
  Tree tree;
  tree.write("MAIN.cbl", cobol({"PROGRAM-ID. MAIN.", "PROCEDURE DIVISION.", "    COPY OUTER."}));
  // The COPY of INNER stands on the second line of OUTER, the last one,
  // after a CR LF line and with no line end of its own: the place is read
  // from the copybook's own text.
  tree.write("OUTER.cpy", "       DISPLAY 'X'.\r\n       copy inner.");
  tree.write("INNER.cpy", cobol({"    DISPLAY 'Y'."}));
  Session session;
  session.initialize(tree);
  const Json copies =
      session.request("textDocument/references", session.at(tree, "INNER.cpy", 0, 0));
  ASSERT_EQ(1u, copies["result"].size());
  EXPECT_EQ(tree.uri("OUTER.cpy"), copies["result"][0]["uri"]);
  EXPECT_EQ((Json{{"start", {{"line", 1}, {"character", 12}}},
                  {"end", {{"line", 1}, {"character", 17}}}}),
            copies["result"][0]["range"]);
}

TEST(ServerEdits, WatchedFilesScanWhatTheyChange) {
  Tree tree;
  write_application(tree);
  tree.write("P.cbl", cobol({"PROGRAM-ID. P.", "PROCEDURE DIVISION.", "    COPY LATER."}));
  Session session;
  session.initialize(tree);
  session.open(tree, "P.cbl", cobol({"PROGRAM-ID. P.", "PROCEDURE DIVISION.", "    COPY LATER."}));
  EXPECT_EQ((std::vector<std::string>{"copybook-not-found"}), session.codes(tree.uri("P.cbl")));
  // The copybook appears on disk: the program that looked for it is read
  // again, and so is a program changed on disk and not open.
  tree.write("LATER.cpy", cobol({"    CALL 'SUBA'."}));
  tree.write("SUBB.cbl", cobol({"PROGRAM-ID. SUBB.", "PROCEDURE DIVISION.", "    CALL 'SUBA'."}));
  std::remove((tree.root + "/LOGGER.cbl").c_str());
  // Types 1, 2 and 3 are created, changed and deleted. P.cbl is not in the list: it must be found
  // through the copybook it missed.
  session.notify("workspace/didChangeWatchedFiles",
                 Json{{"changes", {{{"uri", tree.uri("LATER.cpy")}, {"type", 1}},
                                   {{"uri", tree.uri("SUBB.cbl")}, {"type", 2}},
                                   {{"uri", tree.uri("LOGGER.cbl")}, {"type", 3}}}}});
  flush_edits(session.server);
  EXPECT_EQ(std::vector<std::string>{}, session.codes(tree.uri("P.cbl")));
  const Json references =
      session.request("textDocument/references", session.at(tree, "SUBA.cbl", 0, 20));
  std::vector<std::string> uris;
  for (const Json& location : references["result"]) uris.push_back(location["uri"]);
  // P.cbl is listed for the call in LATER.cpy, since a copybook's call counts at the program's
  // COPY.
  EXPECT_EQ((std::vector<std::string>{tree.uri("MAIN.cbl"), tree.uri("P.cbl"),
                                      tree.uri("SUBB.cbl")}),
            uris);
  // LOGCALL.cpy still calls LOGGER, but a symbol needs a file that defines it, so the query finds
  // nothing.
  const Json gone = session.request("workspace/symbol", Json{{"query", "LOGGER"}});
  EXPECT_EQ(Json::array(), gone["result"]);
}

TEST(ServerScan, RequestsWaitForTheFirstScanAndCanBeCancelled) {
  Tree tree;
  write_application(tree);
  Session session;
  std::vector<WorkspaceScanPlan> plans;
  // Keeps the plan and runs nothing, so the server stays unscanned until the test delivers an
  // outcome. It must be set before session.initialize, which starts the scan.
  session.server.hooks.start_scan = [&](WorkspaceScanPlan plan) { plans.push_back(std::move(plan)); };
  session.initialize(tree);
  ASSERT_EQ(1u, plans.size());
  const std::size_t before = session.sent.size();
  handle_message(session.server, make_request(Json(40), "workspace/symbol", Json{{"query", "SUB"}}));
  handle_message(session.server, make_request(Json(41), "workspace/symbol", Json{{"query", "MAIN"}}));
  session.notify("$/cancelRequest", Json{{"id", 40}});
  ASSERT_EQ(before + 1, session.sent.size());
  EXPECT_EQ(REQUEST_CANCELLED, error_code(session.sent.back()));
  EXPECT_EQ(40, session.sent.back()["id"]);
  // Runs the kept plan now and hands back its outcome, which answers what is still waiting: 41, as
  // 40 has left the list.
  deliver_scan(session.server, run_workspace_scan(plans[0], {}, nullptr));
  const Json& answer = session.sent.back();
  EXPECT_EQ(41, answer["id"]);
  ASSERT_EQ(1u, answer["result"].size());
  EXPECT_EQ("MAIN", answer["result"][0]["name"]);
}

TEST(ServerScan, ReportsProgressOnceTheClientMadeItsToken) {
  Tree tree;
  write_application(tree);
  Session session;
  std::vector<WorkspaceScanPlan> plans;
  session.server.hooks.start_scan = [&](WorkspaceScanPlan plan) { plans.push_back(std::move(plan)); };
  session.initialize(tree, Json{{"window", {{"workDoneProgress", true}}}});
  // A copy, not a reference, as `sent` grows in the steps below and the id and token are still
  // needed.
  const Json create = session.sent.back();
  ASSERT_EQ("window/workDoneProgress/create", create["method"]);
  const Json token = create["params"]["token"];
  // Nothing is reported before the client has answered.
  deliver_progress(session.server, plans[0].generation, 1, 6);
  EXPECT_EQ("window/workDoneProgress/create", session.sent.back()["method"]);
  // The client accepts the token: a null result with the id of the server's request, which
  // handle_response takes as the sign to begin.
  handle_message(session.server, make_response(create["id"], nullptr));
  EXPECT_EQ("begin", session.sent.back()["params"]["value"]["kind"]);
  EXPECT_EQ(token, session.sent.back()["params"]["token"]);
  deliver_progress(session.server, plans[0].generation, 3, 6);
  EXPECT_EQ("report", session.sent.back()["params"]["value"]["kind"]);
  EXPECT_EQ(50, session.sent.back()["params"]["value"]["percentage"]);
  deliver_scan(session.server, run_workspace_scan(plans[0], {}, nullptr));
  // Searched for in the whole list, as the end of the progress need not be the last message of the
  // delivery.
  bool ended = false;
  for (const Json& message : session.sent) {
    ended = ended || (message.value("method", "") == "$/progress" &&
                      message["params"]["value"]["kind"] == "end");
  }
  EXPECT_TRUE(ended);
}

TEST(ServerScan, ShutdownCancelsWaitingRequestsAndSettingsRescan) {
  Tree tree;
  write_application(tree);
  Session session;
  std::vector<WorkspaceScanPlan> plans;
  session.server.hooks.start_scan = [&](WorkspaceScanPlan plan) { plans.push_back(std::move(plan)); };
  session.initialize(tree);
  handle_message(session.server, make_request(Json("w"), "workspace/symbol", Json{{"query", ""}}));
  // A change of settings starts a new scan; the old one's outcome is
  // dropped when it comes.
  session.notify("workspace/didChangeConfiguration",
                 Json{{"settings", {{"tabulon", {{"exclude", {"SUB*"}}}}}}});
  ASSERT_EQ(2u, plans.size());
  deliver_scan(session.server, run_workspace_scan(plans[0], {}, nullptr));
  // The first plan has an older generation, so its outcome must neither mark the server as scanned
  // nor answer the request.
  EXPECT_FALSE(session.server.scanned);
  deliver_scan(session.server, run_workspace_scan(plans[1], {}, nullptr));
  const Json& answer = session.sent.back();
  EXPECT_EQ("w", answer["id"]);
  std::vector<std::string> names;
  for (const Json& symbol : answer["result"]) names.push_back(symbol["name"]);
  // SUB* excludes SUB, SUBA and SUBB; what remains is one copybook and two programs. Had the old
  // outcome been used, those three would be listed as well.
  EXPECT_EQ((std::vector<std::string>{"LOGCALL", "LOGGER", "MAIN"}), names);
  // A scan again, a request waiting, and shutdown: ServerCancelled.
  session.notify("workspace/didChangeConfiguration", Json{{"settings", Json::object()}});
  // The third scan is never delivered, so this request can get no other answer than the one from
  // `shutdown`.
  handle_message(session.server, make_request(Json(9), "workspace/symbol", Json{{"query", ""}}));
  EXPECT_EQ(nullptr, session.request("shutdown", nullptr)["result"]);
  bool cancelled = false;
  for (const Json& message : session.sent) {
    cancelled = cancelled || (message.value("id", Json()) == 9 && error_code(message) == SERVER_CANCELLED);
  }
  EXPECT_TRUE(cancelled);
}

TEST(ServerScan, CopybooksOfTheTreeAreFoundWithoutSettings) {
  Tree tree;
  tree.write("src/P.cbl", cobol({"PROGRAM-ID. P.", "PROCEDURE DIVISION.", "    COPY INNER."}));
  // Neither beside P.cbl nor in a directory named by settings, so it must be found by searching
  // the folder.
  tree.write("lib/books/INNER.cpy", cobol({"    CALL 'Q'."}));
  Session session;
  session.initialize(tree);
  session.open(tree, "src/P.cbl", cobol({"PROGRAM-ID. P.", "PROCEDURE DIVISION.", "    COPY INNER."}));
  const Json definition =
      session.request("textDocument/definition", session.at(tree, "src/P.cbl", 2, 16));
  ASSERT_EQ(1u, definition["result"].size());
  EXPECT_EQ(tree.uri("lib/books/INNER.cpy"), definition["result"][0]["uri"]);
  // Q is called in the copybook and defined nowhere; the code shows under P.cbl, the document that
  // is open.
  EXPECT_EQ((std::vector<std::string>{"missing-program"}), session.codes(tree.uri("src/P.cbl")));
}

TEST(ServerScan, SettingsFileGivesCopyDirectories) {
  Tree tree;
  tree.write(".tabulon.json", R"({"copyDirectories": ["books"]})");
  tree.write("P.cbl", cobol({"PROGRAM-ID. P.", "PROCEDURE DIVISION.", "    COPY INNER."}));
  tree.write("books/INNER.cpy", cobol({"    CALL 'Q'."}));
  tree.write("Q.cbl", cobol({"PROGRAM-ID. Q."}));
  Session session;
  session.initialize(tree);
  const Json definition =
      session.request("textDocument/definition", session.at(tree, "P.cbl", 2, 16));
  ASSERT_EQ(1u, definition["result"].size());
  EXPECT_EQ(tree.uri("books/INNER.cpy"), definition["result"][0]["uri"]);
}

TEST(ServerJobs, JobStepsAndTransactionsAreCallers) {
  Tree tree;
  write_application(tree);
  // Written raw, not through cobol(), as JCL statements start with // in the first column. In
  // STEP1's line SUB starts at character 20: 11 up to EXEC, 5 for it and its blank, 4 for `PGM=`.
  tree.write("NIGHTLY.jcl", "//NIGHTLY JOB (ACCT),'NIGHT'\n//STEP1    EXEC PGM=SUB\n");
  tree.write("DEFS.csd", "DEFINE TRANSACTION(TX01) GROUP(BANK) PROGRAM(SUBA)\n");
  Session session;
  session.initialize(tree);
  const Json prepared = session.request("textDocument/prepareCallHierarchy",
                                        session.at(tree, "SUB.cbl", 1, 20));
  ASSERT_EQ(1u, prepared["result"].size());
  const Json incoming = session.request("callHierarchy/incomingCalls",
                                        Json{{"item", prepared["result"][0]}});
  std::vector<std::string> callers;
  for (const Json& call : incoming["result"]) {
    callers.push_back(call["from"]["name"].get<std::string>() + " " +
                      std::to_string(call["from"]["kind"].get<int>()));
  }
  // Kinds from the protocol's SymbolKind: 12 is Function, for a program, and 4 is Package, for a
  // job step, whose name joins the job's and the step's.
  EXPECT_EQ((std::vector<std::string>{"MAIN 12", "NIGHTLY:STEP1 4"}), callers);
  // The step's program name in the JCL: line 2 (0-based 1), after PGM=.
  const Json& step = incoming["result"][1];
  EXPECT_EQ(tree.uri("NIGHTLY.jcl"), step["from"]["uri"]);
  EXPECT_EQ((Json{{"line", 1}, {"character", 20}}), step["fromRanges"][0]["start"]);
  // On PGM=SUB in the JCL: the program, and its references hold the step.
  const Json in_jcl = session.request("textDocument/definition",
                                      session.at(tree, "NIGHTLY.jcl", 1, 21));
  ASSERT_EQ(1u, in_jcl["result"].size());
  EXPECT_EQ(tree.uri("SUB.cbl"), in_jcl["result"][0]["uri"]);
  // SUBA is started by transaction TX01, which starts nothing else.
  const Json suba = session.request("textDocument/prepareCallHierarchy",
                                    session.at(tree, "SUBA.cbl", 0, 20));
  const Json started = session.request("callHierarchy/incomingCalls",
                                       Json{{"item", suba["result"][0]}});
  // The transaction, whose kind 24 is Event, comes first; the other caller is MAIN, which reaches
  // SUBA through WS-PGM.
  ASSERT_EQ(2u, started["result"].size());
  const Json& transaction = started["result"][0]["from"];
  EXPECT_EQ("TX01", transaction["name"]);
  EXPECT_EQ(24, transaction["kind"]);
  const Json programs =
      session.request("callHierarchy/outgoingCalls", Json{{"item", transaction}});
  ASSERT_EQ(1u, programs["result"].size());
  EXPECT_EQ("SUBA", programs["result"][0]["to"]["name"]);
  // A program returning to TX01 is fine; to TX99, no DEFINE names it.
  session.open(tree, "TXP.cbl",
               cobol({"PROGRAM-ID. TXP.", "PROCEDURE DIVISION.",
                      "    EXEC CICS RETURN TRANSID('TX01') END-EXEC.",
                      "    EXEC CICS RETURN TRANSID('TX99') END-EXEC."}));
  const Json diagnostics = session.diagnostics(tree.uri("TXP.cbl"));
  // TXP.cbl exists in the editor alone. TX01 is defined in DEFS.csd, so the one diagnostic is for
  // TX99, on the last line.
  ASSERT_EQ(1u, diagnostics.size());
  EXPECT_EQ("missing-transaction", diagnostics[0]["code"]);
  EXPECT_EQ(3, diagnostics[0]["range"]["start"]["line"]);
  // An edit of the JCL in the editor: the step now runs SUBB.
  session.open(tree, "NIGHTLY.jcl", "//NIGHTLY JOB (ACCT),'NIGHT'\n//STEP1    EXEC PGM=SUBB\n");
  // Asks again with the item of SUB obtained before the edit: the step has left its callers, and
  // MAIN remains.
  const Json after = session.request("callHierarchy/incomingCalls",
                                     Json{{"item", prepared["result"][0]}});
  EXPECT_EQ(1u, after["result"].size());
}

}  // namespace
}  // namespace tabulon
