// The mailer's side of the league: the node list's ways, binkd's outbound
// (a .flo per address, or an obox), its busy flag, and handing packets
// over. Not installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/league.h"

namespace doorkit::detail::league {

const LeagueNode* FindNode(const LeagueSettings& league, std::int32_t node);
// The node a packet for `to` is handed to: `to` itself where the mailer
// has a link to it, else the one it is reached through.
const LeagueNode* NextHop(const LeagueSettings& league, std::int32_t to);
// A node's FTN address as the node list gives it; false where it is none.
bool IsAddress(const std::string& text);

// A folder of the mailer's that must be there (its outbound, an obox, its
// inbound): the league makes none, since binkd would never look in one it
// was not told of.
LeagueResult MailerFolder(const std::string& what, const std::string& path, bool writing);

// The queued packets `names` handed to the mailer for the node `hop`, in
// their order, under one hold of its busy flag (or moved into its obox).
// `reconcile`: packets in sent/ for this hop that its .flo no longer lists
// are listed again. How many were handed over; `result` the reason where
// not all.
int HandOverToHop(const LeagueSettings& league, const std::string& folder, const LeagueNode& hop,
                  const std::vector<std::string>& names, bool reconcile, LeagueResult& result);
// Every queued packet handed to the mailer, each node's in its senders'
// order; a node whose mailer cannot take them now keeps them all queued.
// How many went; `first` the first failure.
int HandOverQueued(const LeagueSettings& league, const std::string& folder, LeagueResult& first);

// How far back this board's packets to `to` may still be on their way when
// packet `sequence` of `epoch` is written: those still queued, pending a
// change, listed for the mailer, or in the hop's obox.
std::uint16_t InFlight(const LeagueSettings& league, const std::string& folder, std::int32_t to, std::uint64_t epoch,
                       std::uint64_t sequence);

}  // namespace doorkit::detail::league
