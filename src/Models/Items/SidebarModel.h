#pragma once

#include "Model/Screen.h"

#include <QAbstractListModel>

#include <array>
#include <cstdint>
#include <optional>

class AlertCenter;
class EventStore;
class LiveMonitor;

// The main window's navigation: three section headers and the eleven
// screens under them, with the counts of their badges and whether live
// capture runs. The counts are taken when a model signals a change, never
// while painting. GUI thread.
class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        ScreenRole = Qt::UserRole + 1, // int (Screen); absent on headers
        HeaderRole, // bool
        SymbolRole, // QString symbol name; absent on headers
        BadgeRole, // qint64 above 0, or absent (no badge)
        BadgeAlertRole, // bool: the badge draws in orange
        LiveDotRole, // bool: the running dot, on the live row only
    };

    SidebarModel(EventStore& store, LiveMonitor& live, AlertCenter& alerts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int rowOf(Screen screen) const;
    // None for header rows and rows outside the list.
    std::optional<Screen> screenAt(int row) const;
    bool isHeader(int row) const;

private:
    struct Row {
        const char* header = nullptr; // set on section headers
        Screen screen = Screen::dashboard;
        const char* symbol = nullptr;
    };
    static const std::array<Row, 14>& rows();

    std::optional<std::int64_t> badge(Screen screen) const;
    void recountStore();
    void recountAlerts();
    void updateLive();
    void changed(Screen screen);

    EventStore& m_store;
    LiveMonitor& m_live;
    AlertCenter& m_alerts;
    std::int64_t m_events = 0;
    std::int64_t m_processes = 0;
    std::int64_t m_findings = 0; // medium and above
    std::int64_t m_sources = 0;
    std::int64_t m_unacknowledged = 0;
    bool m_liveRunning = false;
};
