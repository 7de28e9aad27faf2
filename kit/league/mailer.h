// The mailer's side of the league: the node list's ways, binkd's outbound
// (a .flo per address, or an obox), its busy flag, and handing packets
// over. Not installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/league.h"

#include "league/packet.h"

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

// The boards this one's mailer has a link to.
std::vector<const LeagueNode*> Links(const LeagueSettings& league);
// Where a packet goes from this board: the next hop toward its receiver;
// for one to every board, each link but the one toward its sender (the
// node list's ways make a tree, and the packet goes down each branch of it
// once, as echomail does).
std::vector<const LeagueNode*> HopsOf(const LeagueSettings& league, const Header& h);
// The folder of the packets listed for `hop` in its .flo.
std::string SentFolder(const std::string& folder, const LeagueNode& hop);

// The queued packets `names` handed to the mailer for the node `hop`, in
// their order, under one hold of its busy flag and with one append to its
// .flo (or put in its obox); each stays queued for the other hops it goes
// to, and is moved out of the queue where `last` says this is its last.
// `reconcile`: packets listed before for this hop that its .flo no
// longer names are listed again. The names handed over; `result` the
// reason where not all.
std::vector<std::string> HandOverToHop(const LeagueSettings& league, const std::string& folder, const LeagueNode& hop,
                                       const std::vector<std::string>& names, const std::vector<bool>& last,
                                       bool reconcile, LeagueResult& result);
// The queued packets (all, or those of `only`) handed to the mailer, each
// hop's in their senders' order, and each out of the queue once every hop
// it goes to has it; a hop whose mailer cannot take them now leaves them
// queued. How many left the queue; `first` the first failure.
int HandOverQueued(const LeagueSettings& league, const std::string& folder, const std::vector<std::string>* only,
                   LeagueResult& first);

// The lowest number of this board's packets to `to` (0: every board) in
// `epoch` that may still be on their way: queued, pending a change, listed
// for the mailer, or in a hop's obox. UINT64_MAX where there is none.
std::uint64_t LowestInFlight(const LeagueSettings& league, const std::string& folder, std::int32_t to,
                             std::uint64_t epoch);

}  // namespace doorkit::detail::league
