// The rows of the palette's lists: an icon, a text, and for engine objects a state badge.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { LucideIcon } from "lucide-react";
import { Badge } from "../../components/ui/badge";
import { CommandItem } from "../../components/ui/command";
import { cn } from "../../lib/utils";

export function PaletteItem({
  icon: Icon,
  text,
  value,
  onSelect,
  danger = false,
  children,
}: {
  icon: LucideIcon;
  text: string;
  /** What the search matches; the visible text when absent. */
  value?: string;
  onSelect(): void;
  danger?: boolean;
  children?: ReactNode;
}) {
  return (
    <CommandItem value={value} onSelect={onSelect} className={cn(danger && "text-destructive data-[selected=true]:text-destructive")}>
      <Icon className="shrink-0 opacity-70" />
      <span className="min-w-0 flex-1 truncate">{text}</span>
      {children}
    </CommandItem>
  );
}

const STATE_COLOURS: Record<string, string> = {
  running: "bg-green-500/15 text-green-700 dark:text-green-400",
  partial: "bg-yellow-500/15 text-yellow-700 dark:text-yellow-400",
};

/** The engine's state word, translated where a text exists; green while running, yellow while partial, muted otherwise. */
export function StateBadge({ state }: { state: string }) {
  const { t } = useTranslation();
  if (!state) return null;
  return (
    <Badge variant="outline" className={cn("border-transparent px-1.5 font-medium", STATE_COLOURS[state.toLowerCase()] ?? "bg-muted text-muted-foreground")}>
      {t(`commandPalette.status.${state}`, { defaultValue: state })}
    </Badge>
  );
}
