// command/tree_copybooks.h: the copybook files of a run's tree that no
// COPY read.
//
// Owns the step between the walk's copybooks (filesystem/tree_walk.h,
// WalkResult::copybooks) and the graph's (add_unread_copybooks in
// callgraph/call_graph.h): which files they are, by identity, and how
// they are named. Leaves finding them to the walk and what they are in
// the graph to callgraph/.
#pragma once

#include <string>
#include <vector>

#include "command/source_list.h"
#include "filesystem/loaded_files.h"
#include "filesystem/tree_walk.h"

namespace tabulon {

// The display paths of the copybooks a walk found (`copybooks`, in the
// folders of `directories`: WalkResult's) that no COPY of the run read:
// none of the files `loaded` loaded (a copybook found through -I, through
// another folder of the tree or through a link is the same file) and none
// that is one of `sources` (a file read as a program is none of the
// tree's copybooks). A copybook whose load failed before it was opened
// (its identity is then not known) was still found by a COPY: one with
// the display path of such a load is none either. Each file once, by
// identity: by the path that is no
// link before a link, then by the display path first in byte order.
// Sorted bytewise. Takes the list, so that its memory is given back
// before the graph takes the paths.
[[nodiscard]] std::vector<std::string> unread_copybooks(
    std::vector<WalkedCopybook> copybooks,
    const std::vector<std::string>& directories,
    const std::vector<RunSource>& sources, const LoadedFilesRecord& loaded);

}  // namespace tabulon
