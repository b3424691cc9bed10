// command/project_settings.h: the .tabulon.json of each PATH, for
// tabulon-graph.
//
// A directory given as a PATH may hold the settings file that
// tabulon-lsp reads for a workspace folder (settings/project_settings.h),
// so that the command and the editor read a tree alike. What it names
// joins the command line's options, which always win:
//   copyDirectories  added to -I, after the command line's, each taken
//                    from the PATH
//   exclude          added to --exclude
//   systemNames      added to --system (a refused pattern is left out,
//                    with a message)
//   extensions, sourceFormat, debugLines
//                    taken only where the command line left the default
// Reads each file through settings/; prints nothing.
#pragma once

#include <string>
#include <vector>

#include "command/options.h"

namespace tabulon {

// Applies the settings file of every PATH of `options` that is a
// directory holding one, in PATH order. Problems go to `messages`, one
// line each, without the program's name.
void apply_path_settings(GraphOptions& options, std::vector<std::string>& messages);

}  // namespace tabulon
