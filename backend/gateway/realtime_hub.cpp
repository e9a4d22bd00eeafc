/*
 * Keeps who has joined what in three maps that change together under one mutex: members by topic,
 * joins by the table they watch, and presence entries by topic. Joining, leaving and tracking edit
 * them through the Locked helpers, which expect the mutex to be held already. Broadcasts and
 * presence diffs are handed to peers while it is held, so a peer's send must not call back into
 * the hub on the same thread, as the mutex is not recursive. Peers are held weakly, and a
 * broadcast or diff skips one that is gone.
 */
#include "realtime_hub.h"

#include "jwt.h"

#include <iterator>
#include <string_view>

namespace gateway::realtime {

// The binding's own id and its parsed filter take no part, so two spellings of one filter count as
// different subscriptions. The result lies between 0 and 2147483647.
std::int64_t Hub::bindingId(const Binding &binding) {
    // FNV-1a over what the binding subscribes to, kept within what a JS number holds exactly.
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::string_view text) {
        for (unsigned char ch : text) {
            hash ^= ch;
            hash *= 1099511628211ull;
        }
        // Ends each field with a byte that valid UTF-8 text cannot contain, so schema "ab" with
        // table "c" does not hash the same bytes as "a" with "bc".
        hash ^= 0xff;
        hash *= 1099511628211ull;
    };
    mix(std::to_string(binding.mask));
    mix(binding.schema);
    mix(binding.table);
    mix(binding.filterText);
    return static_cast<std::int64_t>(hash & ((1ull << 31) - 1));
}

void Hub::join(Join join) {
    std::lock_guard lock(_mutex);
    const MemberKey member{join.peerId, join.joinRef};
    // Clears the old join's table entries first; a re-join with other bindings would otherwise
    // stay listed under tables it no longer watches.
    leaveLocked(join.topic, member);
    // Has to run before the bindings are moved into the member below.
    for (const auto &b : join.bindings)
        _byTable[{b.schema, b.table}].insert({join.topic, member});
    _topics[join.topic][member] =
        Member{std::move(join.peer), std::move(join.ctx), std::move(join.bindings), join.broadcastSelf};
}

void Hub::leave(std::uint64_t peerId, const std::string &topic, const std::string &joinRef) {
    std::lock_guard lock(_mutex);
    leaveLocked(topic, {peerId, joinRef});
}

void Hub::leaveAll(std::uint64_t peerId) {
    std::lock_guard lock(_mutex);
    // Copies the keys out before leaving, because leaveLocked erases from the maps being walked
    // and still reads its arguments after the member is gone.
    std::vector<JoinKey> joins;
    for (const auto &[topic, members] : _topics)
        for (const auto &[member, m] : members)
            if (member.first == peerId)
                joins.push_back({topic, member});
    for (const auto &[topic, member] : joins)
        leaveLocked(topic, member);
}

void Hub::leaveLocked(const std::string &topic, const MemberKey &member) {
    auto t = _topics.find(topic);
    if (t == _topics.end())
        return;
    auto m = t->second.find(member);
    if (m == t->second.end())
        return;
    for (const auto &b : m->second.bindings) {
        auto it = _byTable.find({b.schema, b.table});
        // Two bindings on one table share a single set entry, so the first may already have
        // removed the whole set.
        if (it == _byTable.end())
            continue;
        it->second.erase({topic, member});
        if (it->second.empty())
            _byTable.erase(it);
    }
    // The member goes before its presence, so the diff below reaches the remaining joins and is
    // not sent on behalf of this one.
    t->second.erase(m);
    const nlohmann::json leaves = untrackLocked(topic, member);
    if (!leaves.empty())
        sendDiffLocked(topic, nlohmann::json::object(), leaves);
    // Comes after the diff, which looks the topic up again to find its members.
    if (t->second.empty()) {
        _topics.erase(t);
        _presence.erase(topic);
    }
}

// Subscribers already handed out keep the earlier context through their own shared pointer; later
// lookups see the new one. A join that has ended is ignored.
void Hub::setContext(std::uint64_t peerId, const std::string &topic, const std::string &joinRef,
                     std::shared_ptr<const RequestContext> ctx) {
    std::lock_guard lock(_mutex);
    auto t = _topics.find(topic);
    if (t == _topics.end())
        return;
    if (auto m = t->second.find({peerId, joinRef}); m != t->second.end())
        m->second.ctx = std::move(ctx);
}

void Hub::broadcast(std::uint64_t fromPeer, const std::string &fromJoinRef, const Message &message) {
    std::lock_guard lock(_mutex);
    auto t = _topics.find(message.topic);
    if (t == _topics.end())
        return;
    Message out;
    out.topic = message.topic;
    out.event = "broadcast";
    out.payload = message.payload;
    out.binaryPayload = message.binaryPayload;
    // One slot per serializer: the message is encoded for the first peer that needs a form, and
    // the others share those bytes.
    Frame frames[2];
    std::set<std::uint64_t> sent;
    for (const auto &[key, member] : t->second) {
        const bool sender = key.first == fromPeer && key.second == fromJoinRef;
        // The test is on the join, not the peer: a sender without broadcastSelf still gets the
        // frame once if it has a second join on the topic.
        if ((sender && !member.broadcastSelf) || sent.count(key.first))
            continue;
        auto peer = member.peer.lock();
        if (!peer)
            continue;
        sent.insert(key.first);
        Frame &frame = frames[peer->serializer() == Serializer::V2 ? 1 : 0];
        if (!frame.bytes)
            frame = frameOf(out, peer->serializer());
        if (frame.bytes) // raw bytes have no 1.0.0 form
            peer->send(message.topic, frame);
    }
}

nlohmann::json Hub::untrackLocked(const std::string &topic, const MemberKey &member) {
    nlohmann::json leaves = nlohmann::json::object();
    auto p = _presence.find(topic);
    if (p == _presence.end())
        return leaves;
    auto &entries = p->second;
    for (auto it = entries.begin(); it != entries.end();) {
        // Several entries under one key are gathered in that key's metas list.
        if (it->member == member) {
            leaves[it->key]["metas"].push_back(it->meta);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return leaves;
}

void Hub::sendDiffLocked(const std::string &topic, const nlohmann::json &joins, const nlohmann::json &leaves) {
    auto t = _topics.find(topic);
    if (t == _topics.end())
        return;
    // The payload is serialized once here, and Push wraps it at most once per serializer however
    // many members there are.
    Push diff(topic, "presence_diff",
              nlohmann::json{{"joins", joins}, {"leaves", leaves}}.dump(-1, ' ', false,
                                                                        nlohmann::json::error_handler_t::replace));
    std::set<std::uint64_t> sent;
    for (const auto &[key, member] : t->second)
        if (sent.insert(key.first).second)
            if (auto peer = member.peer.lock())
                peer->send(topic, diff.frame(peer->serializer()));
}

void Hub::track(std::uint64_t peerId, const std::string &topic, const std::string &joinRef, const std::string &key,
                nlohmann::json meta) {
    std::lock_guard lock(_mutex);
    const MemberKey member{peerId, joinRef};
    auto t = _topics.find(topic);
    if (t == _topics.end() || !t->second.count(member))
        return;
    // Taking the old entry out first lets a single diff carry both the old meta as a leave and the
    // new one as a join.
    const nlohmann::json leaves = untrackLocked(topic, member);
    if (!meta.is_object())
        meta = nlohmann::json::object();
    meta["phx_ref"] = randomHex(8);
    nlohmann::json joins = nlohmann::json::object();
    // Copied here and moved on the next line, so the diff and later presenceState answers carry
    // the same phx_ref.
    joins[key]["metas"].push_back(meta);
    _presence[topic].push_back(Presence{member, key, std::move(meta)});
    sendDiffLocked(topic, joins, leaves);
}

void Hub::untrack(std::uint64_t peerId, const std::string &topic, const std::string &joinRef) {
    std::lock_guard lock(_mutex);
    const nlohmann::json leaves = untrackLocked(topic, {peerId, joinRef});
    if (!leaves.empty())
        sendDiffLocked(topic, nlohmann::json::object(), leaves);
}

nlohmann::json Hub::presenceState(const std::string &topic) const {
    std::lock_guard lock(_mutex);
    nlohmann::json state = nlohmann::json::object();
    if (auto p = _presence.find(topic); p != _presence.end())
        for (const auto &e : p->second)
            state[e.key]["metas"].push_back(e.meta);
    return state;
}

std::vector<Subscriber> Hub::subscribers(const std::string &schema, const std::string &table) const {
    std::lock_guard lock(_mutex);
    std::vector<Subscriber> out;
    // A join that binds both the table and "*" is found in both passes but must be returned once,
    // with its matching bindings together.
    std::set<JoinKey> seen;
    for (const std::string &name : {table, std::string("*")}) {
        auto it = _byTable.find({schema, name});
        if (it == _byTable.end())
            continue;
        for (const auto &entry : it->second) {
            if (!seen.insert(entry).second)
                continue;
            // Throws if the join is unknown, which relies on joining and leaving updating the
            // table index and the topics under the same lock.
            const auto &members = _topics.at(entry.first);
            const auto &member = members.at(entry.second);
            // Members are ordered by peer: another join of the same peer sits next to this one.
            auto at = members.find(entry.second);
            // With members (7,"1"), (7,"2") and (9,"1"), the first two are shared and the third is
            // not.
            const bool shared = (at != members.begin() && std::prev(at)->first.first == entry.second.first) ||
                                (std::next(at) != members.end() && std::next(at)->first.first == entry.second.first);
            Subscriber s{member.peer, entry.first, entry.second.second, shared, member.ctx, {}};
            // Bindings the same join has on other tables are left out, so dispatch need not check
            // the table again.
            for (const auto &b : member.bindings)
                if (b.schema == schema && (b.table == table || b.table == "*"))
                    s.bindings.push_back(b);
            if (!s.bindings.empty())
                out.push_back(std::move(s));
        }
    }
    return out;
}

std::size_t Hub::topicCount() const {
    std::lock_guard lock(_mutex);
    return _topics.size();
}

} // namespace gateway::realtime
