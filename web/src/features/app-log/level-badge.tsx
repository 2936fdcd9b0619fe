import { Badge } from "../../components/ui/badge";
import { cn } from "../../lib/utils";
import { levelName } from "./log-format";

export const levelBadgeClass = (level: number) =>
  ({
    1: "text-muted-foreground",
    4: "border-yellow-500 text-yellow-600 dark:text-yellow-400",
  })[level] ?? "";

const VARIANT: Record<number, "outline" | "secondary" | "destructive"> = { 1: "outline", 2: "outline", 3: "secondary", 4: "outline", 5: "destructive" };

export function LevelBadge({ level, className }: { level: number; className?: string }) {
  return (
    <Badge variant={VARIANT[level] ?? "outline"} className={cn("w-14 justify-center px-1 font-mono text-[10px]", levelBadgeClass(level), className)}>
      {levelName(level)}
    </Badge>
  );
}
