// Who is on at each node of a system: a small file per node (WHOSON<n>.DAT
// in the system directory) that names the caller of the call in progress.
// The node holds a lock on its file for the whole call, so a node that has
// crashed or been killed leaves a file that no longer counts: nobody is
// locked out by a node that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marlin {

struct Bbs;

struct NodeCaller {
  int node = 0;
  uint16_t user_number = 0;
  std::string name;
  std::string city;
  std::string since;  // HH:MM:SS of the logon
};

std::string who_file_name(int node);

// This node's caller is the current user from now to the end of the call.
void who_set(Bbs& bbs);
// Nobody is on at this node (end of a call, start-up).
void who_clear(Bbs& bbs);
// The callers on at the nodes that are live now, in node order (this node's
// own included).
std::vector<NodeCaller> who_list(Bbs& bbs);
// The node other than this one where that user is on, or 0.
int who_elsewhere(Bbs& bbs, uint16_t user_number);

// The menu function that shows the callers on at every node.
void who_show(Bbs& bbs);

}  // namespace marlin
