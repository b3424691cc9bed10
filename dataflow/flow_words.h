// dataflow/flow_words.h: the reserved words that the reading of a
// PROCEDURE DIVISION acts on, each token's worked out once.
//
// The control-flow builder (dataflow/control_flow_build.h) asks of many
// tokens whether they are a verb, a phrase word, an END- word, THRU,
// TIMES, TO... Asking that of the text costs a compare per listed word,
// several times per token; flow_word gives a token its FlowWord with one
// table look instead, once, and the builder compares small integers. A
// token's FlowWord is the listed word that its text is, in any case of
// its ASCII letters (as same_word compares them), whatever the token's
// kind: a test of the code says exactly what the same test of the text
// says, and the kind stays the caller's to check. Knows no statement;
// never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabulon {

// Every word the builder compares a token with, in the order of
// FLOW_WORD_TEXTS (dataflow/flow_words.cc). A C++ keyword takes a
// trailing underscore.
enum class FlowWord : std::uint8_t {
  none,       // no listed word
  end_other,  // a word that starts with END- and is not listed
  ampersand,
  abcode,
  abend,
  accept,
  add,
  address,
  after,
  all,
  allocate,
  alter,
  at,
  by,
  call,
  cancel,
  cdecl,
  cics,
  close,
  commit,
  compute,
  content,
  continue_,
  corr,
  corresponding,
  cycle,
  dataset,
  declaratives,
  default_,
  delete_,
  depending,
  disable,
  display,
  divide,
  division,
  down,
  else_,
  enable,
  end,
  end_evaluate,
  end_exec,
  end_if,
  end_of_page,
  end_perform,
  entry,
  eop,
  evaluate,
  exception,
  exec,
  execute,
  exhibit,
  exit,
  fastcall,
  file,
  filler,
  forever,
  free,
  from,
  fromlength,
  function,
  generate,
  go,
  goback,
  handle,
  if_,
  ignore,
  in,
  initialize,
  initiate,
  inspect,
  invalid,
  invoke,
  is,
  item,
  json,
  keylength,
  label,
  length,
  link,
  map,
  mapset,
  merge,
  method,
  move,
  multiply,
  next,
  not_,
  of,
  omitted,
  on,
  open,
  other,
  overflow,
  paragraph,
  pascal,
  perform,
  pop,
  procedure,
  program,
  purge,
  push,
  qname,
  queue,
  raise,
  read,
  ready,
  receive,
  reference,
  release,
  replacing,
  reset,
  resume,
  return_,
  returning,
  rewrite,
  ridfld,
  rollback,
  run,
  search,
  section,
  send,
  sentence,
  service,
  set,
  size,
  sort,
  space,
  spaces,
  sql,
  start,
  static_,
  stdcall,
  stop,
  string,
  subtract,
  suppress,
  sysid,
  terminate,
  termid,
  test,
  then,
  through,
  thru,
  times,
  to,
  transform,
  transid,
  true_,
  unlock,
  unstring,
  until,
  up,
  use,
  using_,
  validate,
  value,
  varying,
  when,
  winapi,
  with,
  write,
  xctl,
  xml,
  zero,
  zeroes,
  zeros,
};

// What the builder asks of a word beyond which one it is, as bits.
inline constexpr std::uint8_t FLOW_VERB = 0x01;  // begins a statement
inline constexpr std::uint8_t FLOW_PHRASE =
    0x02;                                       // opens a phrase that may run
inline constexpr std::uint8_t FLOW_END = 0x04;  // starts with END-
inline constexpr std::uint8_t FLOW_IO = 0x08;   // a file I/O verb
inline constexpr std::uint8_t FLOW_BRANCH = 0x10;  // ELSE or WHEN
// CALL, EXEC, PERFORM, GO...: a verb that is a node of its own, a write
// or not.
inline constexpr std::uint8_t FLOW_CONTROL = 0x20;
// DISPLAY, CONTINUE, OPEN...: a verb whose operands change no data the
// analysis follows.
inline constexpr std::uint8_t FLOW_QUIET = 0x40;

// The bits of `word`.
std::uint8_t flow_word_bits(FlowWord word);

// The FlowWord of `text`: the listed word it is in any case, end_other
// for any other word that starts with END- in any case, none otherwise.
FlowWord flow_word(std::string_view text);

// flow_word by a compare with each listed word in turn: the reference
// that the table look of flow_word is tested against.
FlowWord plain_flow_word(std::string_view text);

// The listed word `word` stands for, upper-case ("" for none and
// end_other).
std::string_view flow_word_text(FlowWord word);

}  // namespace tabulon
