#pragma once
// Work spread over a few threads: a hub's toss makes a copy of every packet
// for every member (a link() each, most of its time), one destination's
// directory per piece of work, so the threads never wait on one directory.
// The league's commands are processes of their own, never a call: the
// door's calls stay on one thread.
#include <cstddef>
#include <functional>
#include <string>

namespace zarn::league {

/// Fewer pieces than this run on the calling thread alone.
inline constexpr std::size_t kParallelFrom = 16;

/// Runs work(i, &why) for every i below n (on up to 8 threads when n is at
/// least kParallelFrom, each i once, in no fixed order); the first failure
/// stops the rest and its reason lands in `err`. A thread that cannot be
/// started leaves its share to those running.
bool for_each_index(std::size_t n, const std::function<bool(std::size_t, std::string*)>& work, std::string* err);

}  // namespace zarn::league
