// GitHub-flavoured markdown, sanitised; links open in the system browser.
import { useState, type ComponentProps } from "react";
import Markdown from "react-markdown";
import rehypeSanitize from "rehype-sanitize";
import remarkGfm from "remark-gfm";
import { Check, Copy } from "lucide-react";
import { openUrl } from "../api/opener";
import { copyText } from "../lib/clipboard";
import { cn } from "../lib/utils";

function textOf(node: unknown): string {
  if (typeof node === "string") return node;
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (node && typeof node === "object" && "props" in node) return textOf((node as { props: { children?: unknown } }).props.children);
  return "";
}

function CodeBlock(props: ComponentProps<"pre">) {
  const [copied, setCopied] = useState(false);
  return (
    <div className="group relative">
      <pre {...props} />
      <button
        type="button"
        aria-label="Copy"
        className="absolute right-2 top-2 rounded-md border bg-background/80 p-1 text-muted-foreground hover:text-foreground"
        onClick={() =>
          copyText(textOf(props.children).replace(/\n$/, "")).then(() => {
            setCopied(true);
            setTimeout(() => setCopied(false), 2000);
          }, () => {})
        }
      >
        {copied ? <Check className="size-3.5" /> : <Copy className="size-3.5" />}
      </button>
    </div>
  );
}

export function MarkdownView({ children, className, selectable = false }: { children: string; className?: string; selectable?: boolean }) {
  return (
    <div className={cn("prose prose-sm max-w-none break-words dark:prose-invert", selectable && "select-text [overflow-wrap:anywhere]", className)}>
      <Markdown
        remarkPlugins={[remarkGfm]}
        rehypePlugins={[rehypeSanitize]}
        components={{
          a: ({ href, children, ...rest }) => (
            <a
              {...rest}
              href={href}
              onClick={(e) => {
                e.preventDefault();
                if (href) openUrl(href).catch(() => {});
              }}
            >
              {children}
            </a>
          ),
          pre: CodeBlock,
        }}
      >
        {children}
      </Markdown>
    </div>
  );
}

export default MarkdownView;
