// What the core answers a page that follows engine events: an empty history, a monitor
// that starts, a small event store and the lists the events refresh.
export const eventCoreAnswers = (): Record<string, (a?: any) => unknown> => ({
  set_log_level: () => null,
  load_historical_events: () => ({ events: [], totalCount: 0, hasMore: false }),
  monitor_events_filtered: () => null,
  stop_events: () => null,
  get_event_storage_stats: () => ({ fileSize: 2048, eventCount: 7, filePath: "/data/app/events/events_LOCALHOST.jsonl" }),
  list_container: () => [],
  list_image: () => [],
  list_volumes: () => [],
  list_networks: () => [],
  overview_stats: () => ({ container: { total: 1, running: 1 }, image: { total: 0, size: 0, in_use: 0 } }),
  update_tray_menu: () => null,
  "plugin:notification|is_permission_granted": () => true,
  "plugin:notification|request_permission": () => "granted",
  "plugin:notification|notify": () => null,
});
