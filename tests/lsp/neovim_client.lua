-- Neovim as a real client of tarnwick-lsp (Neovim 0.7 and later): opens the
-- file in $TARNWICK_FILE with the server in $TARNWICK_LSP attached, waits
-- for the diagnostics of every file of its folder, asks for the outline of
-- the broken text, applies the quick fixes the server offers through
-- Neovim's own code action command, mends what is left by hand and asks for
-- the outline again, and writes all it received to $TARNWICK_OUT, one line
-- each.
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

-- The version of the last diagnostics published for each document, so that
-- a wait ends on the diagnostics of the text the buffer holds.
local published = {}
local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
local function on_publish(err, result, ctx, config)
  publish(err, result, ctx, config)
  published[result.uri] = result.version
end

vim.cmd('edit ' .. vim.fn.fnameescape(file))
local buffer = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buffer)
local exited = nil
local client = vim.lsp.start_client({
  name = 'tarnwick',
  cmd = { server },
  root_dir = vim.fn.fnamemodify(file, ':h'),
  handlers = { ['textDocument/publishDiagnostics'] = on_publish },
  on_exit = function(code, signal) exited = { code, signal } end,
})
if not client or not vim.lsp.buf_attach_client(buffer, client) then
  table.insert(lines, 'the server could not be started')
  finish(1)
end

local function current()
  return published[uri] ~= nil and published[uri] == vim.lsp.util.buf_versions[buffer]
end
local function wait_current(what)
  if not vim.wait(patience, current, 20) then
    table.insert(lines, what .. ': no diagnostics for the text of the buffer')
  end
end

-- The diagnostics of a buffer, or of all with nil, by file and position.
local function diagnostics(of)
  local found = vim.diagnostic.get(of)
  local function name(d) return vim.fn.fnamemodify(vim.api.nvim_buf_get_name(d.bufnr), ':t') end
  table.sort(found, function(a, b)
    if name(a) ~= name(b) then return name(a) < name(b) end
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return a.col < b.col
  end)
  for _, d in ipairs(found) do
    local lsp = (d.user_data or {}).lsp or {}
    table.insert(lines, string.format('%s:%d:%d-%d:%d: %s %s %s: %s', name(d),
      d.lnum + 1, d.col + 1, d.end_lnum + 1, d.end_col + 1,
      d.severity == vim.diagnostic.severity.ERROR and 'error' or tostring(d.severity),
      d.source or '?', lsp.code or d.code or '?', d.message))
    -- Neovim asks for related information; the server's positions as sent.
    for _, related in ipairs(lsp.relatedInformation or {}) do
      local start = related.location.range.start
      table.insert(lines, string.format('  related %s:%d:%d: %s',
        vim.fn.fnamemodify(vim.uri_to_fname(related.location.uri), ':t'),
        start.line + 1, start.character + 1, related.message))
    end
  end
end

local function outline(what)
  table.insert(lines, 'outline of the ' .. what .. ':')
  local params = { textDocument = vim.lsp.util.make_text_document_params(buffer) }
  local responses = vim.lsp.buf_request_sync(buffer, 'textDocument/documentSymbol',
                                             params, patience)
  local function walk(symbols, depth)
    for _, symbol in ipairs(symbols or {}) do
      table.insert(lines, string.format('%s%s (%s) line %d', string.rep('  ', depth + 1),
        symbol.name, vim.lsp.protocol.SymbolKind[symbol.kind] or symbol.kind,
        symbol.selectionRange.start.line + 1))
      walk(symbol.children, depth + 1)
    end
  end
  for _, response in pairs(responses or {}) do walk(response.result, 0) end
end

-- Every file of the folder is checked at startup; the open one as well.
local function reported()
  local files = {}
  for _, d in ipairs(vim.diagnostic.get(nil)) do files[d.bufnr] = true end
  return vim.tbl_count(files)
end
if not vim.wait(patience, function() return current() and reported() >= expected_files end, 20) then
  table.insert(lines, 'diagnostics for ' .. reported() .. ' files only')
end
diagnostics(nil)
outline('broken text')

-- A quick fix for each kind the server offers one for, taken as a user
-- would: the cursor on the error, `vim.lsp.buf.code_action` for quick
-- fixes, and the only action picked from the menu. The line the fix edited
-- and the new diagnostics of the file follow.
local offered = nil
vim.ui.select = function(items, _, on_choice)
  offered = items
  on_choice(items[1], 1)
end
-- Neovim tells of an empty answer with a notice, and opens no menu.
local notify = vim.notify
vim.notify = function(message, ...)
  if message == 'No code actions available' then offered = {} end
  return notify(message, ...)
end
-- The line of the first edit of a fix, in either shape of a workspace edit.
local function first_line(edit, default)
  local edits = (edit.changes or {})[uri]
  for _, change in ipairs(edit.documentChanges or {}) do
    if change.textDocument and change.textDocument.uri == uri then edits = change.edits end
  end
  return (edits and edits[1]) and edits[1].range.start.line or default
end
local capabilities = vim.lsp.get_client_by_id(client).server_capabilities or {}
if not capabilities.codeActionProvider then
  table.insert(lines, 'the server offers no code actions')
end
for _, pattern in ipairs({ '^expected `;`', '^expected identifier `' }) do
  local target = nil
  for _, d in ipairs(vim.diagnostic.get(buffer)) do
    if d.message:find(pattern) then target = target or d end
  end
  if target and capabilities.codeActionProvider then
    local version = vim.lsp.util.buf_versions[buffer]
    offered = nil
    vim.api.nvim_win_set_cursor(0, { target.lnum + 1, target.col })
    vim.lsp.buf.code_action({ only = { 'quickfix' } })
    vim.wait(patience, function()
      return offered ~= nil and
        (#offered == 0 or vim.lsp.util.buf_versions[buffer] ~= version and current())
    end, 20)
    if offered == nil or #offered == 0 then
      table.insert(lines, 'no quick fix for: ' .. target.message)
    else
      local first = first_line(offered[1][2].edit or {}, target.lnum)
      table.insert(lines, string.format('quick fix "%s" (%d offered), line %d now: %s',
        offered[1][2].title, #offered, first + 1,
        vim.api.nvim_buf_get_lines(buffer, first, first + 1, true)[1]))
      diagnostics(buffer)
    end
  end
end

-- The rest mended by hand: Neovim sends the edits, and the diagnostics of
-- the open file go.
vim.api.nvim_buf_set_lines(buffer, 3, 5, true,
  { '    Real i;', '    String tag = "ä"; Real p = R * i ^ 2;' })
vim.api.nvim_buf_set_lines(buffer, 7, 8, true, { '  end Element;' })
wait_current('mended')
if #vim.diagnostic.get(buffer) == 0 then
  table.insert(lines, 'mended: no diagnostics left in the open file')
else
  table.insert(lines, 'mended, but the diagnostics stay')
  diagnostics(buffer)
end
outline('mended text')

vim.lsp.stop_client(client)
vim.wait(patience, function() return exited ~= nil end, 20)
if exited then
  table.insert(lines, string.format('server exit %d signal %d', exited[1], exited[2]))
end
finish(0)
