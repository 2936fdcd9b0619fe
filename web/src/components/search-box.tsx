import { useEffect, useRef, useState } from "react";
import { LoaderCircle, Search } from "lucide-react";
import { cn } from "../lib/utils";
import { Input } from "./ui/inputs";

const TYPING_MS = 300;

/** The list pages' search field: filters on every keystroke, a loader while typing goes on. */
export function SearchBox({ value, onChange, placeholder, className }: { value: string; onChange(v: string): void; placeholder?: string; className?: string }) {
  const [typing, setTyping] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <div className={cn("relative", className)}>
      {typing ? (
        <LoaderCircle className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 animate-spin text-muted-foreground" />
      ) : (
        <Search className="pointer-events-none absolute left-2.5 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" />
      )}
      <Input
        value={value}
        placeholder={placeholder}
        className="h-8 pl-8"
        onChange={(e) => {
          onChange(e.target.value);
          setTyping(true);
          clearTimeout(timer.current);
          timer.current = setTimeout(() => setTyping(false), TYPING_MS);
        }}
      />
    </div>
  );
}
