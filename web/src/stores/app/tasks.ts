// Background work the frame reports in its notice (an image prune, ...).
import type { Slice } from "./types";

export interface Task {
  id: string;
  type: string;
  status: "running" | "completed" | "error";
  progress: number;
  message: string;
  startTime: number;
}

export interface TasksSlice {
  tasks: Task[];
  addTask(task: Task): void;
  updateTask(id: string, partial: Partial<Task>): void;
  removeTask(id: string): void;
  clearCompletedTasks(): void;
}

export const createTasksSlice: Slice<TasksSlice> = (set, get) => ({
  tasks: [],
  addTask: (task) => set({ tasks: [...get().tasks, task] }),
  updateTask: (id, partial) => set({ tasks: get().tasks.map((t) => (t.id === id ? { ...t, ...partial } : t)) }),
  removeTask: (id) => set({ tasks: get().tasks.filter((t) => t.id !== id) }),
  clearCompletedTasks: () => set({ tasks: get().tasks.filter((t) => t.status === "running") }),
});
