// The notice of a running or finished image prune, lower right above the page.
import { useEffect } from "react";
import { CircleCheck, CircleX, LoaderCircle, X } from "lucide-react";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";

export const TASK_LINGER_MS = 3000;

export function TaskNotice() {
  const tasks = useAppStore.use.tasks();
  const removeTask = useAppStore.use.removeTask();
  const task = tasks.find((t) => t.type === "prune_images");

  useEffect(() => {
    if (!task || task.status === "running") return;
    const timer = setTimeout(() => removeTask(task.id), TASK_LINGER_MS);
    return () => clearTimeout(timer);
  }, [task?.id, task?.status, removeTask]); // eslint-disable-line react-hooks/exhaustive-deps -- a new record of the same task keeps its timer

  if (!task) return null;
  const title = task.status === "running" ? "Pruning Images" : task.status === "completed" ? "Prune Completed" : "Prune Failed";

  return (
    <div
      role="status"
      className={cn(
        "fixed bottom-4 right-4 z-40 w-[calc(100%-2rem)] max-w-[400px] rounded-xl border bg-card p-4 shadow-lg",
        task.status === "error" && "border-destructive",
      )}
    >
      <div className="flex items-start gap-3">
        {task.status === "running" && <LoaderCircle className="mt-0.5 size-4 shrink-0 animate-spin text-muted-foreground" />}
        {task.status === "completed" && <CircleCheck className="mt-0.5 size-4 shrink-0 text-emerald-500" />}
        {task.status === "error" && <CircleX className="mt-0.5 size-4 shrink-0 text-destructive" />}
        <div className="min-w-0 flex-1">
          <div className="text-sm font-medium">{title}</div>
          <div className={cn("mt-0.5 text-xs text-muted-foreground", task.status === "error" && "text-destructive")}>{task.message}</div>
          {task.status === "running" && (
            <div className="mt-3">
              <div className="mb-1 flex justify-between text-xs text-muted-foreground">
                <span>Progress</span>
                <span>{task.progress}%</span>
              </div>
              <div className="h-1.5 overflow-hidden rounded-full bg-secondary">
                <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${task.progress}%` }} />
              </div>
            </div>
          )}
        </div>
        <button type="button" aria-label="Close" onClick={() => removeTask(task.id)} className="text-muted-foreground hover:text-foreground">
          <X className="size-4" />
        </button>
      </div>
    </div>
  );
}
