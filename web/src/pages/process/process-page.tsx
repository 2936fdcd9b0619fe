// The processes of the selected container, in the engine's order, one request whenever
// the selection changes.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { PageContainer } from "../../components/page-container";
import { VirtualList } from "../../components/virtual-list";
import { containerCommands, type ProcessInfo } from "../../commands/container";
import { useSettingsStore } from "../../stores/settings-store";

const COLUMNS = "grid grid-cols-[6rem_8rem_6rem_minmax(0,1fr)]";
const ROW_HEIGHT = 36;

function Cell({ children }: { children: string }) {
  return (
    <div className="truncate whitespace-nowrap px-2" title={children} role="cell">
      {children}
    </div>
  );
}

export default function ProcessPage() {
  const { t } = useTranslation();
  const selected = useSettingsStore((s) => s.lastSelectedContainerId);
  // The rows with the container they were read for: another container's rows are never shown.
  const [read, setRead] = useState<{ id: string; rows: ProcessInfo[] } | null>(null);
  const rows = read && read.id === selected ? read.rows : [];

  useEffect(() => {
    if (!selected) return;
    let live = true;
    containerCommands.containerTop(selected).then(
      (list) => live && setRead({ id: selected, rows: list }),
      // The table keeps what it showed for this container.
      (error) => console.error("container_top error", error),
    );
    return () => {
      live = false;
    };
  }, [selected]);

  return (
    <PageContainer>
      <div className="flex items-center justify-between pb-4">
        <h1 className="text-xl font-semibold tracking-tight">{t("nav.process")}</h1>
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-lg border text-sm" role="table">
        <div className={`${COLUMNS} h-10 shrink-0 items-center border-b text-xs font-medium text-muted-foreground`} role="row">
          {(["pid", "user", "time", "command"] as const).map((key) => (
            <div key={key} className="px-2" role="columnheader">
              {t(`process.${key}`)}
            </div>
          ))}
        </div>
        {rows.length === 0 ? (
          <div className="flex h-24 items-center justify-center text-muted-foreground" role="row">
            <span role="cell">{t("process.empty")}</span>
          </div>
        ) : (
          <VirtualList
            items={rows}
            rowHeight={ROW_HEIGHT}
            getKey={(_, i) => i}
            renderRow={(p) => (
              <div className={`${COLUMNS} h-full items-center border-b font-mono text-xs hover:bg-muted/50`} role="row">
                <Cell>{p.pid}</Cell>
                <Cell>{p.user}</Cell>
                <Cell>{p.time}</Cell>
                <Cell>{p.command}</Cell>
              </div>
            )}
          />
        )}
      </div>
    </PageContainer>
  );
}
