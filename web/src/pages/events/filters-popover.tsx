// Narrows the list to kinds, actions, containers and images.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Filter, Plus, X } from "lucide-react";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Input, Label } from "../../components/ui/inputs";
import { Popover, PopoverContent, PopoverTrigger } from "../../components/ui/popover";
import { useAppStore } from "../../stores/app";
import { activeFilterCount, splitList } from "./event-view";

const TYPE_PRESETS = ["container", "image", "network", "volume"] as const;
const ACTION_PRESETS = ["start", "stop", "die", "destroy", "create", "pull", "build"];

function ChoiceList({
  label,
  presets,
  presetLabel,
  chosen,
  onChange,
  placeholder,
}: {
  label: string;
  presets: readonly string[];
  presetLabel(value: string): string;
  chosen: string[];
  onChange(list: string[]): void;
  placeholder: string;
}) {
  const { t } = useTranslation();
  const [custom, setCustom] = useState("");
  const toggle = (v: string) => onChange(chosen.includes(v) ? chosen.filter((c) => c !== v) : [...chosen, v]);
  const add = () => {
    const v = custom.trim().toLowerCase();
    if (v && !chosen.includes(v)) onChange([...chosen, v]);
    setCustom("");
  };
  const extra = chosen.filter((c) => !presets.includes(c));
  return (
    <div className="space-y-2">
      <Label>{label}</Label>
      <div className="flex flex-wrap gap-1.5">
        {presets.map((p) => (
          <Button key={p} size="sm" variant={chosen.includes(p) ? "default" : "outline"} className="h-7 px-2.5 text-xs" aria-pressed={chosen.includes(p)} onClick={() => toggle(p)}>
            {presetLabel(p)}
          </Button>
        ))}
        {extra.map((c) => (
          <Badge key={c} variant="secondary" className="gap-1">
            {c}
            <button type="button" aria-label={`${t("common.remove")} ${c}`} onClick={() => toggle(c)}>
              <X />
            </button>
          </Badge>
        ))}
      </div>
      <div className="flex gap-1.5">
        <Input className="h-8 text-xs" value={custom} placeholder={placeholder} onChange={(e) => setCustom(e.target.value)} onKeyDown={(e) => e.key === "Enter" && add()} />
        <Button size="sm" variant="outline" className="h-8" aria-label={t("common.add")} onClick={add}>
          <Plus />
        </Button>
      </div>
    </div>
  );
}

interface Draft {
  types: string[];
  actions: string[];
  containers: string;
  images: string;
}

export function FiltersPopover() {
  const { t } = useTranslation();
  const filter = useAppStore.use.filter();
  const setFilter = useAppStore.use.setFilter();
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState<Draft>({ types: [], actions: [], containers: "", images: "" });
  const active = activeFilterCount(filter);

  const onOpenChange = (next: boolean) => {
    if (next) setDraft({ types: filter.types, actions: filter.actions, containers: filter.containers.join(", "), images: filter.images.join(", ") });
    setOpen(next);
  };

  function apply() {
    setFilter({ types: draft.types, actions: draft.actions, containers: splitList(draft.containers), images: splitList(draft.images) });
    setOpen(false);
  }

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button variant="outline" size="sm" data-testid="filters">
          <Filter /> {t("events.filter.title")}
          {active > 0 && <Badge className="ml-0.5 h-4 px-1.5 text-[10px]">{active}</Badge>}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-96 space-y-4">
        <div className="text-sm font-medium">{t("events.filter.title")}</div>
        <ChoiceList
          label={t("events.filter.types")}
          presets={TYPE_PRESETS}
          presetLabel={(v) => t(`events.filter.type${v.charAt(0).toUpperCase()}${v.slice(1)}`)}
          chosen={draft.types}
          onChange={(types) => setDraft({ ...draft, types })}
          placeholder={t("events.filter.customType")}
        />
        <ChoiceList
          label={t("events.filter.actions")}
          presets={ACTION_PRESETS}
          presetLabel={(v) => v}
          chosen={draft.actions}
          onChange={(actions) => setDraft({ ...draft, actions })}
          placeholder={t("events.filter.customAction")}
        />
        <div className="space-y-2">
          <Label htmlFor="events-containers">{t("events.filter.containers")}</Label>
          <Input id="events-containers" className="h-8 text-xs" value={draft.containers} placeholder={t("events.filter.containersPlaceholder")} onChange={(e) => setDraft({ ...draft, containers: e.target.value })} />
        </div>
        <div className="space-y-2">
          <Label htmlFor="events-images">{t("events.filter.images")}</Label>
          <Input id="events-images" className="h-8 text-xs" value={draft.images} placeholder={t("events.filter.imagesPlaceholder")} onChange={(e) => setDraft({ ...draft, images: e.target.value })} />
        </div>
        <div className="flex justify-between gap-2">
          <Button variant="outline" size="sm" onClick={() => setDraft({ types: [], actions: [], containers: "", images: "" })}>
            {t("events.filter.clear")}
          </Button>
          <Button size="sm" onClick={apply}>
            {t("events.filter.apply")}
          </Button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
