// The undecorated main window draws its own minimise, maximise and close buttons.
import { useEffect, useState } from "react";
import { Copy, Minus, Square, X } from "lucide-react";
import * as windowApi from "../../api/window";
import { isMacos } from "../../api/os";
import { cn } from "../../lib/utils";

const base = "flex h-[30px] w-[45px] items-center justify-center text-foreground/70 transition-colors outline-none";

export function WindowButtons() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    const read = () => windowApi.isMaximized().then(setMaximized, () => {});
    read();
    window.addEventListener("resize", read);
    return () => window.removeEventListener("resize", read);
  }, []);

  if (isMacos()) return null;
  return (
    <div className="fixed right-0 top-0 z-40 flex" data-no-drag>
      <button type="button" aria-label="Minimize" className={cn(base, "hover:bg-accent hover:text-foreground")} onClick={() => windowApi.minimize().catch(() => {})}>
        <Minus className="size-4" />
      </button>
      <button
        type="button"
        aria-label={maximized ? "Restore" : "Maximize"}
        className={cn(base, "hover:bg-accent hover:text-foreground")}
        onClick={() => windowApi.toggleMaximize().then(() => windowApi.isMaximized().then(setMaximized), () => {})}
      >
        {maximized ? <Copy className="size-3.5 -scale-x-100" /> : <Square className="size-3.5" />}
      </button>
      <button
        type="button"
        aria-label="Close"
        data-window-close
        className={cn(base, "hover:bg-red-600 hover:text-white")}
        onClick={() => windowApi.close().catch(() => {})}
      >
        <X className="size-4" />
      </button>
    </div>
  );
}
