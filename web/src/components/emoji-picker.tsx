// The emoji picker of the template forms; its data ships with the page code and
// arrives on first use.
import { useEffect, useMemo, useState } from "react";
import { Button } from "./ui/button";
import { Input } from "./ui/inputs";
import { Popover, PopoverContent, PopoverTrigger } from "./ui/popover";

interface Emoji {
  unicode: string;
  label: string;
  tags?: string[];
  group?: number;
  order?: number;
}
interface EmojiGroup {
  name: string;
  emojis: Emoji[];
}

let data: Promise<EmojiGroup[]> | null = null;
function loadEmojis(): Promise<EmojiGroup[]> {
  data ??= Promise.all([import("emojibase-data/en/compact.json"), import("emojibase-data/en/messages.json")]).then(([c, m]) => {
    const list = (c.default as Emoji[]).filter((e) => e.group !== undefined && e.group !== 2).sort((a, b) => (a.order ?? 0) - (b.order ?? 0));
    const groups = [...(m.default.groups as { message: string; order: number }[])].sort((a, b) => a.order - b.order);
    return groups
      .map((g) => ({ name: g.message.replace(/^./, (ch) => ch.toUpperCase()), emojis: list.filter((e) => e.group === g.order) }))
      .filter((g) => g.emojis.length);
  });
  return data;
}

export function EmojiPicker({ value, onChange }: { value?: string; onChange(emoji: string): void }) {
  const [open, setOpen] = useState(false);
  const [groups, setGroups] = useState<EmojiGroup[] | null>(null);
  const [search, setSearch] = useState("");

  useEffect(() => {
    if (open && !groups) void loadEmojis().then(setGroups, () => setGroups([]));
  }, [open, groups]);

  const shown = useMemo(() => {
    if (!groups) return null;
    const needle = search.trim().toLowerCase();
    if (!needle) return groups;
    return groups
      .map((g) => ({ ...g, emojis: g.emojis.filter((e) => e.label.includes(needle) || e.tags?.some((t) => t.includes(needle))) }))
      .filter((g) => g.emojis.length);
  }, [groups, search]);

  return (
    <Popover open={open} onOpenChange={setOpen} modal>
      <PopoverTrigger asChild>
        <Button type="button" variant="outline" size="icon" className="text-lg">
          {value || "😀"}
        </Button>
      </PopoverTrigger>
      <PopoverContent className="flex h-80 w-80 flex-col gap-2 p-2">
        <Input value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Search..." className="h-8" />
        <div className="min-h-0 flex-1 overflow-y-auto">
          {shown === null ? (
            <div className="p-4 text-center text-sm text-muted-foreground">Loading…</div>
          ) : shown.length === 0 ? (
            <div className="p-4 text-center text-sm text-muted-foreground">No emoji found.</div>
          ) : (
            shown.map((g) => (
              <section key={g.name}>
                <h4 className="sticky top-0 z-10 bg-popover px-1 py-1 text-xs font-medium text-muted-foreground">{g.name}</h4>
                <div className="grid grid-cols-9">
                  {g.emojis.map((e) => (
                    <button
                      key={e.unicode}
                      type="button"
                      title={e.label}
                      className="flex aspect-square items-center justify-center rounded text-xl hover:bg-accent"
                      onClick={() => {
                        onChange(e.unicode);
                        setOpen(false);
                      }}
                    >
                      {e.unicode}
                    </button>
                  ))}
                </div>
              </section>
            ))
          )}
        </div>
      </PopoverContent>
    </Popover>
  );
}
