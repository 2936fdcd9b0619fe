import { useEffect, useRef, useState } from "react";
import { LoaderCircle, Search, X } from "lucide-react";
import { cn } from "../lib/utils";
import { Input } from "./ui/inputs";

const TYPING_MS = 300;

/**
 * The list pages' search field: filters on every keystroke, a loader while typing goes on.
 * With `clearLabel`, a button of that name empties a field that holds text and puts the focus back.
 */
export function SearchBox({
  value,
  onChange,
  placeholder,
  className,
  clearLabel,
}: {
  value: string;
  onChange(v: string): void;
  placeholder?: string;
  className?: string;
  clearLabel?: string;
}) {
  const [typing, setTyping] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <div className={cn("relative", className)}>
      {typing ? (
        <LoaderCircle className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 animate-spin text-muted-foreground" />
      ) : (
        <Search className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
      )}
      <Input
        ref={field}
        value={value}
        placeholder={placeholder}
        aria-label={clearLabel ? placeholder : undefined}
        className={cn("h-8 pl-8", clearLabel && "pr-8")}
        onChange={(e) => {
          onChange(e.target.value);
          setTyping(true);
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setTyping(false), TYPING_MS);
        }}
      />
      {clearLabel && value && (
        <button
          type="button"
          aria-label={clearLabel}
          className="absolute right-2 top-1/2 -translate-y-1/2 rounded-sm text-muted-foreground hover:text-foreground"
          onClick={() => {
            onChange("");
            field.current?.focus();
          }}
        >
          <X className="size-4" />
        </button>
      )}
    </div>
  );
}
