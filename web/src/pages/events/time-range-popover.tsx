// Narrows the list and the history to a time window: a preset up to now or two bounds.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Clock } from "lucide-react";
import { Button } from "../../components/ui/button";
import { Input, Label } from "../../components/ui/inputs";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/ui/popover";
import { useAppStore } from "../../stores/app";
import { applyTimeChoice, fromLocalInput, rangeLabel, TIME_PRESETS, toLocalInput, type TimeChoice } from "./time-range";

export function TimeRangePopover() {
  const { t } = useTranslation();
  const filter = useAppStore.use.filter();
  const setFilter = useAppStore.use.setFilter();
  const [open, setOpen] = useState(false);
  const [choice, setChoice] = useState<TimeChoice>({ preset: null, since: "", until: "" });

  const onOpenChange = (next: boolean) => {
    if (next) setChoice({ preset: null, since: toLocalInput(filter.since), until: toLocalInput(filter.until) });
    setOpen(next);
  };
  const since = fromLocalInput(choice.since);
  const until = fromLocalInput(choice.until);
  const wrongOrder = since !== undefined && until !== undefined && since >= until;
  const current = choice.preset ? t(`events.filter.last${choice.preset}`) : (rangeLabel(since, until) ?? "-");

  function apply() {
    const window = applyTimeChoice(choice, Math.floor(Date.now() / 1000));
    if (!window) return;
    setFilter({ since: window.since, until: window.until });
    setOpen(false);
  }

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button variant="outline" size="sm" data-testid="time-range">
          <Clock /> {rangeLabel(filter.since, filter.until) ?? t("events.filter.timeRange")}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-80 space-y-3">
        <div className="text-sm font-medium">{t("events.filter.timeRange")}</div>
        <div className="flex gap-1.5">
          {TIME_PRESETS.map((p) => (
            <Button
              key={p.id}
              size="sm"
              variant={choice.preset === p.id ? "default" : "outline"}
              className="h-7 flex-1 text-xs"
              onClick={() => setChoice({ preset: p.id, since: "", until: "" })}
            >
              {t(`events.filter.last${p.id}`)}
            </Button>
          ))}
        </div>
        <div className="grid gap-2">
          <Label htmlFor="events-since">{t("events.filter.since")}</Label>
          <Input id="events-since" type="datetime-local" value={choice.since} onChange={(e) => setChoice({ ...choice, preset: null, since: e.target.value })} />
          <Label htmlFor="events-until">{t("events.filter.until")}</Label>
          <Input id="events-until" type="datetime-local" value={choice.until} onChange={(e) => setChoice({ ...choice, preset: null, until: e.target.value })} />
        </div>
        {wrongOrder && <p className="text-sm text-destructive">{t("events.filter.timeOrder")}</p>}
        <p className="text-xs text-muted-foreground">
          {t("events.filter.currentTime")}: {current}
        </p>
        <div className="flex justify-between gap-2">
          <Button variant="outline" size="sm" onClick={() => setChoice({ preset: null, since: "", until: "" })}>
            {t("events.filter.clear")}
          </Button>
          <Button size="sm" disabled={wrongOrder} onClick={apply}>
            {t("events.filter.apply")}
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
