// The local tools' descriptions and response contracts as the agent reads them: one JSON list,
// decoded once by GeneratedLocalToolDescriptor::catalogue().
#include "LocalToolCatalogueData.h"

// Returns a pointer to a string literal, so the text lives for the whole run, is the same on each
// call, and must not be freed or modified. In each tool, "responses" has the keys "success",
// "advisory" and "failure", and the list may be empty, as "advisory" is for local.fs.edit. Success
// entries carry tier A and a "summary", advisories tier C with both "summary" and "code", and
// failures tier D with a "code"; tier B appears only inside "notes". A reader must treat "when"
// and "notes" as optional. Despite its name, implicit_cwd_advisory is listed under "failure".
const char* LocalToolCatalogueData::json()
{
    // The raw literal ends only at a closing parenthesis followed by catalogue and a quote. The
    // named delimiter is needed because the JSON itself holds a parenthesis followed by a quote,
    // as in "(headless / menu-bar-only app)", which would end a plain raw literal early. C++
    // leaves backslashes alone here, so \" and \n reach the JSON decoder, and a line break inside
    // a string must stay written as \n. Any note placed inside would become part of the data. Both
    // local.system tools have category "system", while the allow-list separates shell from
    // process_manager, so category cannot serve as an allow-list key.
    return R"catalogue([
 {
  "name": "local.fs.read",
  "category": "filesystem",
  "safety_level": "safe",
  "description": "Read a file from the local filesystem. Returns full content by default. PREFER FULL-FILE READS for small files (<2K lines / <100KB) — multiple smaller reads thrash the cache and the model loses cross-section context. Use ``line_start`` / ``line_end`` (1-based, inclusive) only for files >2K lines or when narrowing to a region you have already located. WHEN CALLED AFTER local.fs.search FINDS A VALUE REFERENCE, READ AT LEAST 5 LINES ABOVE THE MATCH AND 5 LINES BELOW so the producer of the value (parser, assignment, computation) is visible — the most common investigation failure is reading just the matched line and concluding from it alone (the ``Stop-at-grep`` anti-pattern in config/context/03-Mind.md). Do NOT use local.system.exec with cat / head / tail / python to read files — use this tool. Lines in the response are numbered LINE_NUMBER| LINE_CONTENT. SIZE LIMIT: the tool returns at most ~700 KB of content per call (``max_bytes`` parameter; the underlying WebSocket frame budget is 1 MiB and the daemon refuses oversized frames so the call cannot succeed if you exceed the cap). When a file is bigger than the cap, the tool returns ``{ok: false, code: \"too_large\", size, max_bytes, hint}`` — when you see this, paginate via ``line_start`` / ``line_end`` (the hint suggests a workable window size). DO NOT retry the same call hoping it will succeed. NEGATIVE OFFSETS: ``line_start``, ``line_end``, ``byte_start``, ``byte_end`` ALL accept negative values, counted from the end of the file. ``line_start: -200`` reads the last 200 lines (mirror of ``tail -200``); ``byte_start: -2048`` reads the last 2 KB (mirror of ``tail -c 2048``); ``line_end: -1`` ends at the last line; ``line_start: -200, line_end: -100`` reads the 100-line block 200..100 from the end. Use this for log-like files where the latest content is the relevant content, instead of falling back to ``local.system.exec`` with ``tail``.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "read_file_success",
     "notes": "Tier A returns content. Tier B (size > advisory_threshold) attaches zero-cost annotations data.{size_bytes, total_lines, kind}; no advisory key."
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "paginate",
      "search_first",
      "force_full_read"
     ],
     "summary": "large_file_advisory",
     "code": "large_file_advisory",
     "when": "file size > advisory_threshold AND no line/byte range AND no acknowledge_large_file"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [
      "paginate"
     ],
     "code": "too_large",
     "when": "file size > hard cap (frame budget)"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "not_found"
    },
    {
     "tier": "D",
     "option_ids": [
      "narrow_path_to_allowed_root",
      "request_capability_scope_extension"
     ],
     "code": "policy_denied",
     "notes": "PR-H: typed advisory carries data.advisory.legal_options with the operator's allowed_paths floor; narrow_path_to_allowed_root has a concrete example_call using one of the legal roots; request_capability_scope_extension carries no example_call (requires user action, not agent retry)."
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "read_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    }
   ]
  }
 },
 {
  "name": "local.fs.write",
  "category": "filesystem",
  "safety_level": "dangerous",
  "description": "Write content to a file. Creates parent directories if needed. Overwrites the file completely — any prior content is lost. Use this only when creating a new file or replacing wholesale; for surgical edits to an existing file, use local.fs.edit (smaller diffs, lower risk of clobbering unrelated changes).",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "write_file_success",
     "notes": "Tier B (content size > advisory_threshold) attaches data.size_bytes as soft annotation."
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "confirm_large_write",
      "split_into_smaller_files"
     ],
     "summary": "large_write_advisory",
     "code": "large_write_advisory",
     "when": "content size > advisory_threshold and not yet acknowledged"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [],
     "code": "too_large"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "policy_denied"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "write_error"
    },
    {
     "tier": "D",
     "option_ids": [
      "use_absolute_path",
      "set_working_directory"
     ],
     "code": "implicit_cwd_advisory",
     "when": "path is relative AND working_directory is unset/empty.\nAdded 2026-05-11 after a cron run silently wrote to the daemon's\nlaunchd-set cwd (/.../agent), then issued rm -rf on the parent to\nclean up — destroying the entire vorix_agent source package.\nThe fix makes the cwd dependency explicit instead of implicit.\n"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    }
   ]
  }
 },
 {
  "name": "local.fs.edit",
  "category": "filesystem",
  "safety_level": "cautious",
  "description": "Edit a file by replacing exact text. The old_text must match exactly — including whitespace and indentation — AND must appear EXACTLY ONCE in the file. If old_text matches more than once, the call refuses with ``old_text_not_unique`` — extend the context above and below the change point until exactly one match remains. Use for precise, surgical edits; for full-file rewrites use local.fs.write.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "edit_file_success"
    }
   ],
   "advisory": [],
   "failure": [
    {
     "tier": "D",
     "option_ids": [
      "try_search_first",
      "widen_search"
     ],
     "code": "old_text_not_found"
    },
    {
     "tier": "D",
     "option_ids": [
      "add_context_above_below"
     ],
     "code": "old_text_not_unique",
     "notes": "Reference design that motivated TBAP — `matches: N` plus `add_context_above_below` option lets the agent narrow without trial-and-error."
    },
    {
     "tier": "D",
     "option_ids": [
      "try_search_first"
     ],
     "code": "not_found"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "policy_denied"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "read_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "write_error"
    },
    {
     "tier": "D",
     "option_ids": [
      "use_absolute_path",
      "set_working_directory"
     ],
     "code": "implicit_cwd_advisory",
     "when": "path is relative AND working_directory is unset/empty.\nSame 2026-05-11 fix as local.fs.write — refuse silent fallback\nto daemon process cwd; force the agent to specify intent.\n"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    }
   ]
  }
 },
 {
  "name": "local.fs.glob",
  "category": "filesystem",
  "safety_level": "safe",
  "description": "Find files AND directories by glob pattern. Patterns not starting with ``**/`` are auto-prepended for recursive search (e.g. ``*.swift`` becomes ``**/*.swift``). Returns matching entries sorted by modification time (most recent first) — useful when finding recently-edited files. Each entry in ``data.matches`` is ``{path, type, size_bytes, mtime_iso}`` so the agent learns from one call whether each match is a file or a directory, how big it is, and how recently it changed (no follow-up stat / read needed to make the next decision). Use this for FILE / DIRECTORY DISCOVERY by name pattern; for content search inside files use local.fs.search. Prefer this tool over local.system.exec with ``find`` or ``ls`` — it returns structured entries without shell escaping concerns and respects the same capability_scope policy as local.fs.read.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "glob_files_success",
     "notes": "Each entry is ``{path: str, type: \"file\"|\"directory\", size_bytes: int, mtime_iso: str}``.\nTier B attaches data.count, data.truncated, data.total_matches as soft annotations.\n"
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "narrow_target_directory",
      "narrow_pattern",
      "raise_head_limit"
     ],
     "summary": "glob_truncated_advisory",
     "code": "glob_truncated_advisory",
     "when": "results > head_limit (or > advisory_threshold matches when head_limit unset)"
    },
    {
     "tier": "C",
     "option_ids": [
      "search_first",
      "narrow_target_directory",
      "narrow_pattern"
     ],
     "summary": "glob_no_matches_advisory",
     "code": "glob_no_matches_advisory",
     "when": "pattern matched zero entries inside an existing target_directory"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [],
     "code": "not_found"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "policy_denied"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "glob_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    }
   ]
  }
 },
 {
  "name": "local.fs.search",
  "category": "filesystem",
  "safety_level": "safe",
  "description": "Fast regex-based content search across the filesystem, built on ripgrep. NOT just for source code — works on ANY text-bearing file: source code, markdown docs, JSON / YAML / TOML configs, .env files, log files, fixtures, plain text. The previous name ``local.code.search`` biased the agent toward source-only searches and is still accepted as an alias for backward compatibility, but new calls should prefer ``local.fs.search`` to make the docs-and-configs scope explicit. Three output modes: ``output_mode: content`` (default) returns matching lines, with optional ``-A`` / ``-B`` / ``-C`` context (e.g. ``-C: 30`` returns matches WITH 30 lines of surrounding text in a single response, saving a separate ``local.fs.read`` round-trip). ``output_mode: files_with_matches`` returns just file paths (faster when content isn't needed). ``output_mode: count`` returns match counts per file. Use ``multiline: true`` for cross-line patterns (e.g. ``interface\\\\s*\\\\{[\\\\s\\\\S]*?field``). Filter scope with ``glob`` (e.g. ``*.swift``, ``*.md``, ``*.{md,yaml}``) or ``type`` (e.g. ``swift``, ``py``, ``md``, ``yaml``). Cap results with ``head_limit`` and paginate with ``offset``. Prefer this tool over local.system.exec with raw grep / rg — it returns structured output and the model reasons over counts and file lists without parsing CLI text.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "code_search_success",
     "notes": "Tier B attaches data.{match_count, total_returned, truncated} as soft annotation."
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "code_search_no_matches"
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "narrow_glob",
      "narrow_path",
      "switch_to_count",
      "force_with_head_limit"
     ],
     "summary": "search_advisory",
     "code": "search_advisory",
     "when": "estimated content > advisory_threshold (rg --count run before content)"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [
      "paginate_offset",
      "switch_to_count"
     ],
     "code": "too_large"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "not_found"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "policy_denied"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "rg_unavailable"
    },
    {
     "tier": "D",
     "option_ids": [
      "narrow_path",
      "narrow_glob"
     ],
     "code": "execution_timeout"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "execution_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "rg_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    }
   ]
  }
 },
 {
  "name": "local.system.exec",
  "category": "system",
  "safety_level": "dangerous",
  "description": "Execute a shell command on the device. Use this only for tasks with no dedicated Vorix tool — git, build commands, test runners, package managers, etc. Do NOT use this tool for: file READ (use local.fs.read), file EDIT (use local.fs.edit), file WRITE (use local.fs.write), file LISTING / glob discovery (use local.fs.glob), or content SEARCH — code, docs, configs, logs (use local.fs.search). The dedicated tools are faster, return structured output, and respect the same capability_scope policy. Use ``yield_ms`` or ``background`` for long commands and manage them via local.system.process. argv is a JSON array of strings, one element per argument; glob patterns like ``*.dart`` must be quoted to prevent shell expansion (or just use local.fs.glob). Do NOT wrap argv in bash -c — pass the command and args directly as array elements. Browser automation via the ``vorix-browser`` virtual CLI is available on the Python daemon (ADR-0039, supersedes ADR-0033 Phase 2) and drives the trivane's installed Google Chrome via CDP. The Chrome process is launched detached from the daemon (via ``open -na`` → LaunchServices) and persists across daemon / backend restarts. Typical flow: ``[\"vorix-browser\", \"start\"]`` → ``[\"vorix-browser\", \"navigate\", \"https://example.com\"]`` → ``[\"vorix-browser\", \"snapshot\"]``. If the host lacks Playwright, ``vorix-browser`` returns a structured ``playwright_not_installed`` response (note: only the ``playwright`` Python package is required — no ``playwright install chromium`` step).",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "system_exec_complete",
     "notes": "Tier B attaches data.{exit_code, stdout_bytes_total, stderr_bytes_total} as soft annotation."
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "system_exec_started"
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "system_exec_yielded"
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "redirect_to_file",
      "add_filter",
      "paginate_via_log"
     ],
     "summary": "exec_output_truncated",
     "code": "exec_output_truncated",
     "when": "stdout+stderr bytes > hard_cap",
     "notes": "PR-12 retired the cat/head/tail-on-file pre-flight advisory; that was a category patch. The structural fix lives in `local.fs.read` (negative line/byte offsets = tail equivalent) so agents reach for the structured tool naturally without exec-side interception."
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [
      "retry_with_legal_arg"
     ],
     "code": "illegal_argument",
     "when": "exit_code != 0 AND stderr matches \"unrecognized option|invalid argument|unknown command\"",
     "notes": "Advisory carries data.advisory.legal_options[] extracted from `<argv[0]> --help`."
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    },
    {
     "tier": "D",
     "option_ids": [
      "narrow_path_to_allowed_root",
      "request_capability_scope_extension"
     ],
     "code": "policy_denied",
     "notes": "PR-H: same shape as local.fs.read.policy_denied. Wrapped at shell:572-589 via the shared policy_denied_advisory(...) helper in filesystem. The legacy command_not_allowed branch (allowed_commands denial) keeps its bare shape — different denial class, separate migration."
    },
    {
     "tier": "D",
     "option_ids": [
      "narrow_to_specific_file",
      "narrow_to_safe_subdirectory"
     ],
     "code": "destructive_op_at_source_root",
     "when": "argv is `rm -r/-rf/-fr` or `rmdir` AND target directory contains a\nsource-root marker (.git, pyproject.toml, package.json, Package.swift,\npubspec.yaml, go.mod, Gemfile, openapi.yaml, Cargo.toml).\nAdded 2026-05-11 after a cron issued `rm -rf /<repo>/agent` to\n\"clean up a misplaced file\" and destroyed the entire vorix_agent\nsource package. Fires REGARDLESS of capability_scope — the\nexisting path-floor (Policy check 2) is a no-op when allowed_paths\nis empty (the cron's normal state), so this gate is the structural\nbackstop for autonomous agents.\n"
    },
    {
     "tier": "D",
     "option_ids": [
      "run_in_background",
      "raise_timeout"
     ],
     "code": "timeout"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "command_error"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "browser_cli_unavailable"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_browser_result"
    }
   ]
  }
 },
 {
  "name": "local.system.process",
  "category": "system",
  "safety_level": "cautious",
  "description": "Manage background process sessions started by local.system.exec: list, poll, log, kill, write. Always pair with local.system.exec (``yield_ms`` or ``background: true``) — process actions only manage processes that local.system.exec started, not arbitrary OS processes. Use ``action: list`` to discover sessions, ``poll`` / ``log`` to read output, ``write`` to send stdin, ``kill`` to terminate.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "process_list"
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "process_poll"
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "process_log"
    },
    {
     "tier": "A",
     "option_ids": [],
     "summary": "process_write"
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "use_log_with_offset",
      "attach_log_file"
     ],
     "summary": "process_buffer_truncated",
     "code": "process_buffer_truncated",
     "when": "ring buffer dropped lines (total_emitted_lines > lines_in_buffer)"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [],
     "code": "invalid_parameters"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "not_found"
    },
    {
     "tier": "D",
     "option_ids": [
      "list_supported_actions"
     ],
     "code": "unsupported_action"
    }
   ]
  }
 },
 {
  "name": "local.perception.capture",
  "category": "perception",
  "safety_level": "cautious",
  "description": "Capture the device's visual + structural state. Returns the accessibility tree of the chosen target (cheap structured text), a downscaled image (vision fallback), and app/window context. Defaults to ``level: auto``: daemon picks ``glance`` (small image + AX tree) when AX is rich, automatically upgrades to ``read`` (full-resolution image) when AX is empty/sparse (custom-drawn UI, canvas, non-semantic web). Per ADR-0029. Levels (agent rarely needs to specify; auto handles 95% of cases): ``ax_only`` — structure only, no image (~200 token, ~50ms); ``glance`` — AX + 800px JPEG q70 + caption (~700 token, ~150ms); ``read`` — AX + 1600px JPEG q85 + caption (~2.5k token, ~250ms); ``pixel_perfect`` — AX + full-res lossless PNG + caption (~8k+ token, ~500ms). Targets (trivane directive 2026-05-07 — explicit only, no silent frontmost capture): ``app`` (capture a NAMED app's main window WITHOUT bringing it to the front; pair with ``app_bundle_id`` or ``app_name``; works on backgrounded / occluded / hidden-via-Cmd+H windows via SCContentFilter), ``focused_element`` (macOS AX kAXFocusedUIElementAttribute — explicit \"what is the user pointing at right now\", reads from whatever app is currently frontmost), ``screen`` (full screen, explicit), ``region`` (coordinate rect ``{x,y,w,h}``). The legacy ``frontmost_window`` target was REMOVED — agents that omit ``target`` AND don't pass ``app_bundle_id`` / ``app_name`` get a structured ``target_required`` error, so the tool can never accidentally capture whatever the user happens to be looking at. Pass ``target=focused_element`` if you really want \"frontmost\" semantics. Window selection for target=app: SCContentFilter scopes to the target app's largest on-screen, normal-layer window. If only a minimized window exists, returns ``target_window_minimized``; retry with ``allow_focus_steal=true`` to briefly deminiaturize and capture, then restore. If no window exists at all (headless / menu-bar-only app), returns ``target_app_has_no_window``. Sensitive-app redaction: keyed off the TARGET app's bundle id (so a backgrounded 1Password is still redacted even when not frontmost). If the bundle matches ``config/perception/sensitive-apps.yaml`` (1Password, Keychain, etc.) the helper returns ``image: null`` and prunes secret fields from the AX tree at capture time — redaction runs inside the helper so sensitive content never crosses the helper boundary. AX roles like ``AXSecureTextField`` are always pruned regardless of app. macOS only. iOS returns ``unsupported_on_platform`` (sandboxed, cannot capture across apps). First call requires Screen Recording (for image) and Accessibility (for ax_tree) TCC permissions. The helper returns explicit error codes (``screen_recording_permission_required`` / ``accessibility_permission_required``) so the agent can surface the System Settings deep link to the user.",
  "responses": {
   "success": [
    {
     "tier": "A",
     "option_ids": [],
     "summary": "perception_capture_success",
     "notes": "Tier B attaches data.{ax_tree_node_count, image_long_edge_px, captured_at_level} as soft annotation."
    }
   ],
   "advisory": [
    {
     "tier": "C",
     "option_ids": [
      "upgrade_to_read",
      "downgrade_level",
      "switch_to_focused_element"
     ],
     "summary": "perception_advisory",
     "code": "perception_advisory",
     "when": "ax_tree_node_count < 10 AND level <= glance (sparse AX) OR encoded image > hard_cap"
    }
   ],
   "failure": [
    {
     "tier": "D",
     "option_ids": [],
     "code": "unsupported_on_platform"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "helper_not_found"
    },
    {
     "tier": "D",
     "option_ids": [
      "retry_lower_level"
     ],
     "code": "helper_timeout"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "helper_spawn_failed"
    },
    {
     "tier": "D",
     "option_ids": [
      "retry_lower_level"
     ],
     "code": "helper_crashed"
    },
    {
     "tier": "D",
     "option_ids": [],
     "code": "helper_malformed_output"
    },
    {
     "tier": "D",
     "option_ids": [
      "open_system_settings"
     ],
     "code": "screen_recording_permission_required",
     "notes": "Advisory carries data.advisory.system_settings_url with the actual x-apple.systempreferences:* deep link; PR-G post-processes the helper response into the canonical TBAP shape so the agent can surface the deep link to the user."
    },
    {
     "tier": "D",
     "option_ids": [
      "open_system_settings"
     ],
     "code": "accessibility_permission_required",
     "notes": "Same shape as screen_recording_permission_required; different deep-link URL."
    },
    {
     "tier": "D",
     "option_ids": [
      "retry_with_explicit_target"
     ],
     "code": "target_required",
     "when": "helper called without target AND without app_bundle_id / app_name (the agent omitted both)"
    },
    {
     "tier": "D",
     "option_ids": [
      "allow_focus_steal"
     ],
     "code": "target_window_minimized",
     "when": "target=app + app_bundle_id resolved BUT only minimized window exists",
     "notes": "Setting allow_focus_steal=true briefly deminiaturizes, captures, then restores. Only path that disturbs the user's workspace — use sparingly."
    },
    {
     "tier": "D",
     "option_ids": [
      "switch_to_focused_element",
      "switch_to_screen"
     ],
     "code": "target_app_has_no_window",
     "when": "target=app + app_bundle_id resolved BUT no window exists at all (headless / menu-bar-only app)"
    }
   ]
  }
 }
])catalogue";
}
