// Read-only code with syntax highlighting: plain text at once, highlighted when ready.
import { useEffect, useState } from "react";
import { cn } from "../../lib/utils";
import { highlightToHtml } from "./highlight";

export interface CodeItem {
  language?: string;
  filename: string;
  code: string;
  lineNumbers?: boolean;
  highlight?: boolean;
}

export function CodeView({ items, value, className }: { items: CodeItem[]; value: string; className?: string }) {
  const item = items.find((i) => i.filename === value) ?? items[0];
  const [html, setHtml] = useState<string | null>(null);
  const language = item?.language ?? "typescript";
  const lineNumbers = item?.lineNumbers ?? true;
  const highlight = item?.highlight ?? true;

  useEffect(() => {
    setHtml(null);
    if (!item || !highlight) return;
    let live = true;
    highlightToHtml(item.code, language).then(
      (out) => live && setHtml(out),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [item?.code, language, highlight]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!item) return null;
  const hasFocus = html?.includes("has-focused") ?? false;
  return (
    <div className={cn("code-view overflow-auto font-mono text-[13px] leading-relaxed select-text", lineNumbers && "with-line-numbers", hasFocus && "has-focused", className)}>
      {html ? (
        // The highlighter's own output: the code's text is escaped by it, no page data is markup.
        <div dangerouslySetInnerHTML={{ __html: html }} />
      ) : (
        <pre>
          <code>
            {item.code.split("\n").map((line, i) => (
              <span key={i} className="line block">
                {line || " "}
              </span>
            ))}
          </code>
        </pre>
      )}
    </div>
  );
}

export default CodeView;
