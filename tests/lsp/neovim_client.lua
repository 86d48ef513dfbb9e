-- Neovim as a real client of tarnwick-lsp (Neovim 0.7 and later): opens the
-- file in $TARNWICK_FILE with the server in $TARNWICK_LSP attached, waits
-- for the diagnostics of every file of its folder and the outline of the
-- open one, mends the open file and asks for its outline, and writes all it
-- received to $TARNWICK_OUT, one line each.
local server = vim.env.TARNWICK_LSP
local file = vim.env.TARNWICK_FILE
local out = vim.env.TARNWICK_OUT
local expected_files = tonumber(vim.env.TARNWICK_FILES)
-- A guard against a hang only: the server answers in milliseconds.
local patience = 300000

local lines = {}
local function finish(status)
  vim.fn.writefile(lines, out)
  vim.cmd((status == 0) and 'qall!' or 'cquit!')
end

vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local exited = nil
local client = vim.lsp.start_client({
  name = 'tarnwick',
  cmd = { server },
  root_dir = vim.fn.fnamemodify(file, ':h'),
  on_exit = function(code, signal) exited = { code, signal } end,
})
if not client or not vim.lsp.buf_attach_client(buffer, client) then
  table.insert(lines, 'the server could not be started')
  finish(1)
end

-- Every file of the folder is checked at startup; the open one as well.
local function reported()
  local files = {}
  for _, d in ipairs(vim.diagnostic.get(nil)) do files[d.bufnr] = true end
  return vim.tbl_count(files)
end
if not vim.wait(patience, function() return reported() >= expected_files end, 20) then
  table.insert(lines, 'diagnostics for ' .. reported() .. ' files only')
end

local found = {}
for _, d in ipairs(vim.diagnostic.get(nil)) do
  local lsp = (d.user_data or {}).lsp or {}
  table.insert(found, string.format('%s:%d:%d-%d:%d: %s %s %s: %s',
    vim.fn.fnamemodify(vim.api.nvim_buf_get_name(d.bufnr), ':t'),
    d.lnum + 1, d.col + 1, d.end_lnum + 1, d.end_col + 1,
    d.severity == vim.diagnostic.severity.ERROR and 'error' or tostring(d.severity),
    d.source or '?', lsp.code or d.code or '?', d.message))
end
table.sort(found)
vim.list_extend(lines, found)

-- The error mended in the buffer: Neovim sends the edit, and the
-- diagnostics of the open file go.
vim.api.nvim_buf_set_lines(buffer, 4, 5, true,
  { '    String tag = "ä"; Real p = R * i ^ 2;' })
if vim.wait(patience, function() return #vim.diagnostic.get(buffer) == 0 end, 20) then
  table.insert(lines, 'mended: no diagnostics left in the open file')
else
  table.insert(lines, 'mended, but the diagnostics stay')
end

-- The outline of the open file, as the client receives it.
local params = { textDocument = vim.lsp.util.make_text_document_params(buffer) }
local responses = vim.lsp.buf_request_sync(buffer, 'textDocument/documentSymbol',
                                           params, patience)
local function walk(symbols, depth)
  for _, symbol in ipairs(symbols or {}) do
    table.insert(lines, string.format('%s%s (%s) line %d', string.rep('  ', depth),
      symbol.name, vim.lsp.protocol.SymbolKind[symbol.kind] or symbol.kind,
      symbol.selectionRange.start.line + 1))
    walk(symbol.children, depth + 1)
  end
end
for _, response in pairs(responses or {}) do walk(response.result, 0) end

vim.lsp.stop_client(client)
vim.wait(patience, function() return exited ~= nil end, 20)
if exited then
  table.insert(lines, string.format('server exit %d signal %d', exited[1], exited[2]))
end
finish(0)
