import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import type { ConnectionStatus } from "../../commands/events";
import { Badge } from "../../components/ui/badge";

export function ConnectionBadge({ status }: { status: ConnectionStatus }) {
  const { t } = useTranslation();
  switch (status.status) {
    case "connected":
      return (
        <Badge variant="success" data-testid="connection-status">
          <span className="size-2 rounded-full bg-green-500" /> {t("events.status.connected")}
        </Badge>
      );
    case "connecting":
    case "reconnecting":
      return (
        <Badge variant="secondary" data-testid="connection-status">
          <LoaderCircle className="animate-spin" /> {t(`events.status.${status.status}`)}
        </Badge>
      );
    case "error":
      return (
        <Badge variant="danger" data-testid="connection-status" className="max-w-md truncate">
          {t("events.status.error", { message: status.message })}
        </Badge>
      );
    default:
      return (
        <Badge variant="outline" data-testid="connection-status">
          {t("events.status.disconnected")}
        </Badge>
      );
  }
}
