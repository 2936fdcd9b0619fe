// The category combobox of the template forms: known categories or a new one.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, ChevronsUpDown } from "lucide-react";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { Command, CommandGroup, CommandInput, CommandItem, CommandList } from "./ui/command";
import { Popover, PopoverContent, PopoverTrigger } from "./ui/popover";

export const TEMPLATE_CATEGORIES = ["database", "web", "cache", "message-queue", "tool", "other"] as const;

export function CategoryPicker({ value, onChange }: { value?: string; onChange(category: string): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const known = (id: string) => (TEMPLATE_CATEGORIES as readonly string[]).includes(id);
  const nameOf = (id: string) => (known(id) ? t(`template.categories.${id}`, { defaultValue: id }) : id);
  const choose = (id: string) => {
    onChange(id);
    setOpen(false);
    setSearch("");
  };

  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button type="button" variant="outline" role="combobox" className="w-full justify-between font-normal">
          <span className={cn("truncate", !value && "text-muted-foreground")}>{value ? nameOf(value) : "Select or enter category"}</span>
          <ChevronsUpDown className="opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-[var(--radix-popover-trigger-width)] p-0">
        <Command>
          <CommandInput value={search} onValueChange={setSearch} />
          <CommandList>
            <CommandGroup>
              {TEMPLATE_CATEGORIES.map((id) => (
                <CommandItem key={id} value={`${id} ${nameOf(id)}`} onSelect={() => choose(id)}>
                  <Check className={cn(value === id ? "opacity-100" : "opacity-0")} />
                  {nameOf(id)}
                </CommandItem>
              ))}
              {search.trim() && !known(search.trim()) && (
                <CommandItem value={`create ${search}`} onSelect={() => choose(search.trim())}>
                  Create: "{search.trim()}"
                </CommandItem>
              )}
            </CommandGroup>
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}
