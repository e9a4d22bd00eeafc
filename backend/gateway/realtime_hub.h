#pragma once

#include "realtime_protocol.h"
#include "request_context.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gateway::realtime {

// What one connection can be sent frames through; implemented by the socket session.
class Peer {
public:
    virtual ~Peer() = default;
    // The form its frames take; fixed when the socket opens.
    virtual Serializer serializer() const = 0;
    // Thread-safe: queues the frame for the channel `topic` on the peer's own strand.
    virtual void send(const std::string &topic, Frame frame) = 0;
    // The same for frames in order, handed over at once: a batch of changes costs the peer's
    // strand one hand-over, not one per frame.
    virtual void sendAll(std::vector<std::pair<std::string, Frame>> frames) {
        for (auto &[topic, frame] : frames)
            send(topic, std::move(frame));
    }
};

// One postgres_changes entry of a join.
struct Binding {
    std::int64_t id = 0;
    unsigned mask = kAllChanges;
    std::string schema;
    std::string table; // "*": every table of the schema
    std::optional<rest::Condition> filter;
    std::string filterText; // as the client wrote it
};

// One joined channel that a change may concern, as dispatch sees it.
struct Subscriber {
    std::weak_ptr<Peer> peer;
    std::string topic;
    std::string joinRef;
    // The peer has another join on the topic too: its frames name their join, so that each of the
    // client's channels hears only its own.
    bool sharedTopic = false;
    std::shared_ptr<const RequestContext> ctx;
    std::vector<Binding> bindings; // only those that match the table
};

// Who has joined which topic, with what claims and change bindings, and who is present there.
// A join is one (peer, topic, join_ref), as in the Phoenix protocol: a client may have two joins
// on one topic (a screen opened over another of the same kind), and a leave ends only its own.
// Shared by every connection and the change dispatcher, behind one mutex; frames to peers are
// queued (never written) under it.
class Hub final {
public:
    struct Join {
        std::uint64_t peerId = 0;
        std::weak_ptr<Peer> peer;
        std::string topic;
        std::string joinRef;
        std::shared_ptr<const RequestContext> ctx;
        std::vector<Binding> bindings;
        bool broadcastSelf = false;
    };

    // Replaces an earlier join of the same peer, topic and join_ref (its presence leaves).
    void join(Join join);
    // Ends that one join; its presence leaves too.
    void leave(std::uint64_t peerId, const std::string &topic, const std::string &joinRef);
    void leaveAll(std::uint64_t peerId);
    void setContext(std::uint64_t peerId, const std::string &topic, const std::string &joinRef,
                    std::shared_ptr<const RequestContext> ctx);

    // To every peer with a join on the topic but the sending join (and to it when it joined with
    // self); once per peer, whose client hands it to its channels of the topic.
    void broadcast(std::uint64_t fromPeer, const std::string &fromJoinRef, const Message &message);

    // Replaces the join's presence in the topic under `key`; every member gets the diff.
    void track(std::uint64_t peerId, const std::string &topic, const std::string &joinRef, const std::string &key,
               nlohmann::json meta);
    void untrack(std::uint64_t peerId, const std::string &topic, const std::string &joinRef);
    // The presence_state payload of the topic: {key: {"metas": [...]}}.
    nlohmann::json presenceState(const std::string &topic) const;

    // The channels with change bindings on the table (itself or "*"), with those bindings.
    std::vector<Subscriber> subscribers(const std::string &schema, const std::string &table) const;
    std::size_t topicCount() const;

    // The id the service gives a binding: the same for the same subscription, so that channels
    // that subscribe alike receive the same frame.
    static std::int64_t bindingId(const Binding &binding);

private:
    struct Member {
        std::weak_ptr<Peer> peer;
        std::shared_ptr<const RequestContext> ctx;
        std::vector<Binding> bindings;
        bool broadcastSelf = false;
    };
    using MemberKey = std::pair<std::uint64_t, std::string>; // peer, join_ref
    struct Presence {
        MemberKey member;
        std::string key;
        nlohmann::json meta; // with its phx_ref
    };
    using TableKey = std::pair<std::string, std::string>;
    using JoinKey = std::pair<std::string, MemberKey>; // topic, member

    void leaveLocked(const std::string &topic, const MemberKey &member);
    // Removes the join's presence in the topic; answers the leaves payload, empty when none.
    nlohmann::json untrackLocked(const std::string &topic, const MemberKey &member);
    void sendDiffLocked(const std::string &topic, const nlohmann::json &joins, const nlohmann::json &leaves);

    mutable std::mutex _mutex;
    std::map<std::string, std::map<MemberKey, Member>> _topics;
    std::map<TableKey, std::set<JoinKey>> _byTable;
    std::map<std::string, std::vector<Presence>> _presence;
};

} // namespace gateway::realtime
