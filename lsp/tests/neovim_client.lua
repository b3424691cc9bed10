-- tabulon-lsp in a real editor: neovim, headless, with its own LSP
-- client (neovim 0.7 advertises call hierarchy at the top level of its
-- capabilities and takes the first of several prepare items). Opens
-- sample programs of a copy of examples/bank and checks where incoming
-- calls, definition and references land: the quickfix list, the buffer
-- and the cursor, and the diagnostics of a buffer. Exits 0 when every
-- check holds, 1 otherwise, with a line per failure on stderr.
local server = os.getenv("TABULON_LSP")
local root = os.getenv("TABULON_TREE")
local failures = 0

local function check(ok, what)
  if not ok then
    failures = failures + 1
    io.stderr:write("FAILED: " .. what .. "\n")
  end
end

local function line_of(file, pattern)
  local number = 0
  for line in io.lines(root .. "/" .. file) do
    if line:find(pattern) then
      return number, line
    end
    number = number + 1
  end
  error(pattern .. " not in " .. file)
end

local client_id = vim.lsp.start_client({
  name = "tabulon",
  cmd = { server, "--stdio" },
  root_dir = root,
})
check(client_id ~= nil, "the client starts")

local function open(file)
  vim.cmd("edit " .. root .. "/" .. file)
  local buffer = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(buffer, client_id)
  return buffer
end

local function place_cursor(file, pattern, word)
  local line, text = line_of(file, pattern)
  vim.api.nvim_win_set_cursor(0, { line + 1, (text:find(word, 1, true)) })
  return line
end

local function wait_quickfix()
  return vim.wait(10000, function() return #vim.fn.getqflist() > 0 end, 20)
end

local function run()
-- Incoming calls of BNKCUST: BNKACCT LINKs to it.
open("BNKCUST.cbl")
vim.wait(10000, function()
  local client = vim.lsp.get_client_by_id(client_id)
  return client ~= nil and client.initialized
end, 20)
place_cursor("BNKCUST.cbl", "PROGRAM%-ID", "BNKCUST")
vim.fn.setqflist({})
vim.lsp.buf.incoming_calls()
check(wait_quickfix(), "incoming calls fill the quickfix list")
local items = vim.fn.getqflist()
local link = line_of("BNKACCT.cbl", "LINK PROGRAM")
check(#items == 1, "one caller of BNKCUST, got " .. #items)
if #items >= 1 then
  check(vim.api.nvim_buf_get_name(items[1].bufnr):match("BNKACCT%.cbl$") ~= nil,
        "the caller is BNKACCT.cbl")
  check(items[1].lnum == link + 1, "at its LINK line " .. (link + 1) .. ", got " .. items[1].lnum)
end

-- Definition of the copybook name of a COPY: the copybook, at its top.
open("BNKACCT.cbl")
place_cursor("BNKACCT.cbl", "COPY BNKPROC", "BNKPROC")
vim.lsp.buf.definition()
check(vim.wait(10000, function()
  return vim.api.nvim_buf_get_name(0):match("copy/BNKPROC%.cpy$") ~= nil
end, 20), "definition opens copy/BNKPROC.cpy")
local cursor = vim.api.nvim_win_get_cursor(0)
check(cursor[1] == 1 and cursor[2] == 0, "the cursor is at its first line")

-- Definition of a literal target: the called program's PROGRAM-ID.
open("BNKPOST.cbl")
place_cursor("BNKPOST.cbl", "CALL 'BNKRATE'", "BNKRATE")
vim.lsp.buf.definition()
check(vim.wait(10000, function()
  return vim.api.nvim_buf_get_name(0):match("BNKRATE%.cob$") ~= nil
end, 20), "definition opens BNKRATE.cob")
local rate_line = line_of("BNKRATE.cob", "program%-id")
check(vim.api.nvim_win_get_cursor(0)[1] == rate_line + 1, "on its PROGRAM-ID line")

-- References of BNKPOST: every call site, in the quickfix list.
open("BNKPOST.cbl")
place_cursor("BNKPOST.cbl", "PROGRAM%-ID", "BNKPOST")
vim.fn.setqflist({})
vim.lsp.buf.references({ includeDeclaration = false })
check(wait_quickfix(), "references fill the quickfix list")
local found_night = false
for _, item in ipairs(vim.fn.getqflist()) do
  if vim.api.nvim_buf_get_name(item.bufnr):match("BNKNIGHT%.cbl$") then
    found_night = item.lnum == line_of("BNKNIGHT.cbl", "CALL 'BNKPOST'") + 1
  end
end
check(found_night, "BNKNIGHT's CALL 'BNKPOST' is a reference")

-- Diagnostics of an edited buffer: a call of a program nowhere defined.
local buffer = open("BNKLOG.cbl")
local procedure = line_of("BNKLOG.cbl", "PROCEDURE DIVISION")
vim.api.nvim_buf_set_lines(buffer, procedure + 1, procedure + 1, false,
                           { "           CALL 'NOSUCHPG'." })
check(vim.wait(10000, function()
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    if diagnostic.message:find("NOSUCHPG", 1, true) and diagnostic.lnum == procedure + 1 then
      return diagnostic.source == "tabulon"
    end
  end
  return false
end, 20), "the edited buffer shows the missing program's warning")

end

local ran, problem = pcall(run)
check(ran, "the script ran: " .. tostring(problem))
vim.lsp.stop_client(client_id)
vim.wait(2000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20)
if failures == 0 then
  io.stdout:write("neovim: all checks passed\n")
  vim.cmd("qall!")
else
  vim.cmd("cquit 1")
end
