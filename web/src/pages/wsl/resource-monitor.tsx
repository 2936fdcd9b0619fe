// The own engine distribution's memory, disk and largest processes: read when the page
// is shown and every 10 s until it is left; a failed read keeps the last values.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { wslCommands, type WslResourceUsage } from "../../commands/wsl";
import { sameValue } from "../../lib/same-value";

export const RESOURCE_POLL_MS = 10_000;

/** Memory used as a whole percentage of the total; 0 without a total. */
export function memoryPercent(usage: WslResourceUsage): number {
  return usage.memoryTotalMb > 0 ? Math.round((usage.memoryUsedMb / usage.memoryTotalMb) * 100) : 0;
}

/** The whole number the disk share starts with ("37%" → 37); 0 when there is none. */
export function diskPercent(usage: WslResourceUsage): number {
  const match = /^\d+/.exec(usage.diskUsagePercent);
  return match ? Number(match[0]) : 0;
}

function Bar({ label, percent }: { label: string; percent: number }) {
  return (
    <div
      className="h-2 w-full overflow-hidden rounded bg-muted"
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <div className="h-full bg-primary" style={{ width: `${Math.min(100, percent)}%` }} />
    </div>
  );
}

export function ResourceMonitor() {
  const { t } = useTranslation();
  const [usage, setUsage] = useState<WslResourceUsage | null>(null);

  useEffect(() => {
    let live = true;
    const read = () =>
      wslCommands.getWslResourceUsage().then(
        // An unchanged reading keeps the one shown: the section does not draw again.
        (next) => live && setUsage((shown) => (shown && sameValue(shown, next) ? shown : next)),
        () => {},
      );
    void read();
    const timer = setInterval(read, RESOURCE_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  return (
    <section className="space-y-4 rounded-lg border p-4" aria-label={t("wslPage.resourceMonitor")}>
      <h2 className="text-base font-semibold">{t("wslPage.resourceMonitor")}</h2>
      {!usage ? (
        <p className="text-sm text-muted-foreground">{t("wslPage.loading")}</p>
      ) : (
        <>
          <div className="space-y-1 text-sm">
            <div className="flex justify-between">
              <span>{t("wslPage.memory")}</span>
              <span>{`${usage.memoryUsedMb} / ${usage.memoryTotalMb} MB (${memoryPercent(usage)}%)`}</span>
            </div>
            <Bar label={t("wslPage.memory")} percent={memoryPercent(usage)} />
          </div>
          <div className="space-y-1 text-sm">
            <div className="flex justify-between">
              <span>{t("wslPage.disk")}</span>
              <span>{`${usage.diskUsed} / ${usage.diskTotal} (${usage.diskUsagePercent})`}</span>
            </div>
            <Bar label={t("wslPage.disk")} percent={diskPercent(usage)} />
          </div>
          {usage.processes.length > 0 && (
            <div className="space-y-1 text-sm">
              <h3 className="font-medium">{t("wslPage.processes")}</h3>
              <div className="max-h-48 overflow-auto rounded border">
                <table className="w-full font-mono text-xs">
                  <thead>
                    <tr>
                      <th className="px-2 text-left">{t("wslPage.name")}</th>
                      <th className="px-2 text-right">{t("wslPage.pid")}</th>
                      <th className="px-2 text-right">{`${t("wslPage.memory")} (KB)`}</th>
                    </tr>
                  </thead>
                  <tbody>
                    {usage.processes.map((p, i) => (
                      <tr key={`${p.pid}-${i}`}>
                        <td className="px-2">{p.name}</td>
                        <td className="px-2 text-right">{p.pid}</td>
                        <td className="px-2 text-right">{p.memoryKb}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </div>
          )}
        </>
      )}
    </section>
  );
}
