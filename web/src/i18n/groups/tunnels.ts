// Texts of the public tunnels: the ports table's tunnel column, the tunnels dialog and the download prompt.
import type { LocaleGroup } from "./types";

const group: LocaleGroup = {
  ns: "translation",
  tables: {
    en: {
      tunnel: {
        tunnel: "Tunnel",
        createTunnel: "Create Tunnel",
        viewTunnels: "View Tunnels",
        copyUrl: "Copy URL",
        startingTunnel: "Starting tunnel...",
        noActiveTunnels: "No active tunnels",
        downloadRequired: "cloudflared needs to be downloaded (~30MB) to create tunnels. Continue?",
        tooltipCreate: "Expose this port to the internet via Cloudflare Quick Tunnel (HTTP only)",
        httpOnlyNotice: "Quick Tunnel proxies HTTP only. Non-HTTP services will not be accessible via the generated URL.",
        batchCreate: "Create tunnels for selected ports",
      },
    },
    zh: {
      tunnel: {
        tunnel: "隧道",
        createTunnel: "创建隧道",
        viewTunnels: "查看隧道",
        copyUrl: "复制链接",
        startingTunnel: "正在创建隧道...",
        noActiveTunnels: "暂无活跃隧道",
        downloadRequired: "需要下载 cloudflared（约 30MB）来创建隧道，是否继续？",
        tooltipCreate: "通过 Cloudflare Quick Tunnel 将此端口暴露到公网（仅支持 HTTP）",
        httpOnlyNotice: "Quick Tunnel 仅代理 HTTP 协议，非 HTTP 服务将无法通过生成的链接访问。",
        batchCreate: "为选中端口创建隧道",
      },
    },
    ja: {
      tunnel: {
        tunnel: "トンネル",
        createTunnel: "トンネルを作成",
        viewTunnels: "トンネルを表示",
        copyUrl: "URLをコピー",
        startingTunnel: "トンネルを開始中...",
        noActiveTunnels: "有効なトンネルがありません",
        downloadRequired: "トンネルを作成するにはcloudflaredのダウンロード（約30MB）が必要です。続行しますか？",
        tooltipCreate: "Cloudflare Quick Tunnelを使用してこのポートをインターネットに公開（HTTPのみ）",
        httpOnlyNotice: "Quick TunnelはHTTPのみをプロキシします。非HTTPサービスは生成されたURL経由でアクセスできません。",
        batchCreate: "選択したポートのトンネルを作成",
      },
    },
    es: {
      tunnel: {
        tunnel: "Túnel",
        createTunnel: "Crear Túnel",
        viewTunnels: "Ver Túneles",
        copyUrl: "Copiar URL",
        startingTunnel: "Iniciando túnel...",
        noActiveTunnels: "No hay túneles activos",
        downloadRequired: "cloudflared necesita descargarse (~30MB) para crear túneles. ¿Continuar?",
        tooltipCreate: "Exponga este puerto a internet mediante Cloudflare Quick Tunnel (solo HTTP)",
        httpOnlyNotice: "Quick Tunnel solo proxies HTTP. Los servicios no-HTTP no serán accesibles mediante la URL generada.",
        batchCreate: "Crear túneles para los puertos seleccionados",
      },
    },
  },
};

export default group;
