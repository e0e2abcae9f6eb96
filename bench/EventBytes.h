#pragma once

// What parsed events hold beyond the capture bytes their raw JSON views
// share, by part: the event records, the process records and the heap blocks
// of texts and lists. A record or text that events share is counted once,
// under the first part that reaches it, so the sum is the memory the events
// keep alive.
#include "Model/ESEvent.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class EventBytes {
public:
    enum Part {
        record,
        type,
        process,
        target,
        instigator,
        paths,
        args,
        dyldEnv,
        fields,
        detail,
        optional,
        kParts
    };
    static constexpr const char* kNames[kParts] = {"event records (sizeof ESEvent)", "type text",
        "process records + texts", "target records + texts", "instigator records + texts", "paths", "args",
        "dyldEnv", "fields (KV rows)", "detail", "cwd, failure, user, address"};

    void add(const ESEvent& event)
    {
        m_parts[record] += sizeof(ESEvent);
        text(event.type, type);
        addProcess(event.process.get(), process);
        addProcess(event.target.get(), target);
        addProcess(event.instigator.get(), instigator);
        list(event.paths, paths);
        list(event.args, args);
        list(event.dyldEnv, dyldEnv);
        m_parts[fields] += event.fields.capacity() * sizeof(KV);
        for (const KV& row : event.fields) {
            text(row.key, fields);
            text(row.value, fields);
        }
        text(event.detail, detail);
        m_parts[optional] += owned(event.cwd) + owned(event.failureReason) + owned(event.username)
            + owned(event.targetUser) + owned(event.address);
    }

    std::size_t part(Part which) const { return m_parts[which]; }
    std::size_t total() const
    {
        std::size_t sum = 0;
        for (const std::size_t bytes : m_parts)
            sum += bytes;
        return sum;
    }
    std::size_t textReferences() const { return m_references; }
    std::size_t distinctTexts() const { return m_texts.size(); }
    std::size_t processRecords() const { return m_records.size(); }

private:
    // A shared text's block: its header, characters and terminating zero
    // (a short text is held in its handle).
    void text(const SharedText& text, Part part)
    {
        if (text.empty() || text.isInline())
            return;
        ++m_references;
        if (m_texts.insert(text.data()).second)
            m_parts[part] += 16 + text.size() + 1;
    }
    void text(const std::optional<SharedText>& value, Part part)
    {
        if (value)
            text(*value, part);
    }
    void list(const std::vector<SharedText>& texts, Part part)
    {
        m_parts[part] += texts.capacity() * sizeof(SharedText);
        for (const SharedText& each : texts)
            text(each, part);
    }
    static std::size_t owned(const HeapOptional<std::string>& value)
    {
        if (!value)
            return 0;
        return sizeof(std::string) + (value->capacity() > 15 ? value->capacity() + 1 : 0);
    }
    // With its count of handles.
    void addProcess(const ESProcessInfo* shared, Part part)
    {
        if (shared == nullptr || !m_records.insert(shared).second)
            return;
        m_parts[part] += sizeof(SharedRecordNode<ESProcessInfo>);
        text(shared->path, part);
        text(shared->signingID, part);
        text(shared->teamID, part);
        text(shared->cdhash, part);
        text(shared->tty, part);
    }

    std::size_t m_parts[kParts] = {};
    std::size_t m_references = 0;
    std::unordered_set<const void*> m_texts;
    std::unordered_set<const ESProcessInfo*> m_records;
};
