// A select over a long list (tens of thousands of pods): a text filter over the options and a
// list drawn a window at a time. Enter takes the first match.
import { useMemo, useRef, useState } from "react";
import { Check, ChevronsUpDown } from "lucide-react";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { Input } from "./ui/inputs";
import { Popover, PopoverContent, PopoverTrigger } from "./ui/popover";
import { useRowVirtualizer } from "./virtual-list";

export interface SelectOption {
  value: string;
  label: string;
}

const ROW = 32;
const LIST_HEIGHT = 280;

/** The options whose label holds the filter text, in their order, without regard to letter case. */
export function filterOptions(options: SelectOption[], filter: string): SelectOption[] {
  const wanted = filter.trim().toLowerCase();
  if (!wanted) return options;
  return options.filter((o) => o.label.toLowerCase().includes(wanted));
}

export function SearchableSelect({
  id,
  value,
  options,
  placeholder,
  searchPlaceholder,
  emptyText,
  onChange,
  ariaLabel,
}: {
  id?: string;
  value: string;
  options: SelectOption[];
  placeholder: string;
  searchPlaceholder?: string;
  emptyText: string;
  onChange(value: string): void;
  ariaLabel?: string;
}) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const listed = useMemo(() => filterOptions(options, filter), [options, filter]);
  const selected = options.find((o) => o.value === value);
  const scrollRef = useRef<HTMLDivElement>(null);
  const virtualizer = useRowVirtualizer(scrollRef, listed.length, ROW, (i) => listed[i].value, listed);
  const pick = (option: SelectOption) => {
    onChange(option.value);
    setOpen(false);
    setFilter("");
  };
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button id={id} type="button" variant="outline" role="combobox" aria-expanded={open} aria-label={ariaLabel} className="w-full justify-between font-normal">
          <span className={cn("truncate font-mono", !selected && "font-sans text-muted-foreground")}>{selected ? selected.label : placeholder}</span>
          <ChevronsUpDown className="opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-[--radix-popover-trigger-width] min-w-72 p-0" align="start">
        <div className="border-b p-2">
          <Input
            autoFocus
            value={filter}
            placeholder={searchPlaceholder ?? placeholder}
            onChange={(e) => setFilter(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && listed.length) {
                e.preventDefault();
                pick(listed[0]);
              }
            }}
            data-testid="searchable-select-filter"
          />
        </div>
        {listed.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">{emptyText}</p>
        ) : (
          <div ref={scrollRef} role="listbox" className="overflow-y-auto p-1" style={{ maxHeight: LIST_HEIGHT }}>
            <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
              {virtualizer.getVirtualItems().map((row) => {
                const option = listed[row.index];
                return (
                  <button
                    key={row.key}
                    type="button"
                    role="option"
                    aria-selected={option.value === value}
                    className="absolute inset-x-0 flex items-center gap-2 rounded-sm px-2 text-left font-mono text-sm hover:bg-accent"
                    style={{ top: row.start, height: ROW }}
                    onClick={() => pick(option)}
                    data-testid="searchable-select-option"
                  >
                    <Check className={cn("size-4 shrink-0", option.value === value ? "opacity-100" : "opacity-0")} />
                    <span className="truncate">{option.label}</span>
                  </button>
                );
              })}
            </div>
          </div>
        )}
      </PopoverContent>
    </Popover>
  );
}
