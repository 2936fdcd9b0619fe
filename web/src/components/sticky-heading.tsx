import { useEffect, useRef, useState, type ReactNode } from "react";
import { cn } from "../lib/utils";

/** A heading that sticks to the top of its scrolling parent, with a border and shadow while stuck. */
export function StickyHeading({ children, className }: { children: ReactNode; className?: string }) {
  const marker = useRef<HTMLDivElement>(null);
  const [stuck, setStuck] = useState(false);
  useEffect(() => {
    const el = marker.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(([entry]) => setStuck(!entry.isIntersecting), { threshold: [0, 1] });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return (
    <>
      <div ref={marker} aria-hidden className="h-px" />
      <h3
        className={cn(
          "sticky top-0 z-10 bg-background py-2 text-sm font-semibold transition-shadow",
          stuck && "border-b shadow-sm",
          className,
        )}
      >
        {children}
      </h3>
    </>
  );
}
