import { PRODUCT } from "./product";

/** One numbered section of the privacy policy. */
export interface PolicySection {
  readonly heading: string;
  readonly paragraphs: readonly string[];
  readonly bullets?: readonly string[];
}

/** The policy's version; consent counts only for this one. */
export { PRIVACY_POLICY_VERSION } from "../shell/prefs";
/** The day the policy takes effect. */
export const PRIVACY_EFFECTIVE_DATE = "2026-10-18";

/** The maker's contact rows of the last section: only those the product names. */
function contactRows(): string[] {
  const rows: [string, string][] = [
    ["开发者", PRODUCT.developer],
    ["销售与支持", PRODUCT.seller],
    ["联系邮箱", PRODUCT.contact],
    ["政策全文", PRODUCT.policyUrl],
  ];
  return rows.filter(([, value]) => value !== "").map(([label, value]) => `${label}：${value}`);
}

/** The privacy policy of this build, in Chinese: ten sections. */
export function policySections(): PolicySection[] {
  const contacts = contactRows();
  return [
    {
      heading: "一、总则",
      paragraphs: [
        "本政策说明 Quillbook 桌面编辑器（Linux 版，以下简称“本应用”）如何处理与你有关的信息。本应用是一款离线的纯文本与 Markdown 编辑器：无需注册账号即可使用，不含广告，也不做任何统计或使用情况上报。",
        "首次启动时，本应用会请你阅读并同意本政策；政策更新后会再次征求同意。你选择“不同意并退出”时，本应用随即退出，不会读取或保存任何其他数据。",
      ],
    },
    {
      heading: "二、我们收集的信息",
      paragraphs: [
        "本应用本身不向我们或任何其他人发送信息，我们因此不收集你的任何个人信息、文档内容或设备信息。",
        "只有当你主动通过邮件等方式联系我们时，我们才会收到你在邮件中提供的内容，并仅用于答复你的问题。",
      ],
    },
    {
      heading: "三、保存在本机的数据",
      paragraphs: [
        "你的文档保存在你选择的位置。为了让你下次启动时回到原处，本应用还会在你的用户目录中保存以下数据：",
      ],
      bullets: [
        "会话：打开的标签页、未保存的文字和光标位置，保存在内嵌浏览器的 IndexedDB 中；",
        "最近打开的文件、主题、语言、字体与缩放、自动保存等设置，以及拼写检查的自定义词典，保存在内嵌浏览器的本地存储中；",
        "编辑器背景图片，保存在 IndexedDB 中，不会上传；",
        "运行日志，保存在本地存储中，其中的令牌会被遮盖，可在“帮助 → 运行日志”中随时清空；",
        "以上内嵌浏览器数据位于 ~/.local/share/Quillbook，缓存位于 ~/.cache/Quillbook；MCP 端点的发现文件 mcp.json（含本机端口与访问令牌）位于 ~/.config/Quillbook，仅你本人可读写；",
        "开启“开机启动”后，会在 ~/.config/autostart/quillbook.desktop 写入启动项。",
      ],
    },
    {
      heading: "四、权限",
      paragraphs: [
        "本应用只使用完成功能所需的权限：读写你打开或保存的文件（包括系统以本应用打开的 Markdown 文件）；在本机创建一个仅你可访问的套接字，以保证同一时间只运行一个实例；在你按下 Ctrl+Alt+M 或开启“监视剪贴板”后读取剪贴板中的文字。",
        "本应用不访问摄像头、麦克风、位置或通讯录。",
      ],
    },
    {
      heading: "五、网络与第三方",
      paragraphs: [
        "除非你主动操作，本应用不使用网络：",
      ],
      bullets: [
        "局域网收发：你开启后，本应用在每次启动时都会在本机所有 IPv4 网络接口的端口 47200 上监听（HTTP，未加密），只接受局域网私有地址中持有配对令牌的设备；“重新生成配对码”会更换令牌；",
        "MCP 端点在每次启动后只监听本机回环地址 127.0.0.1，并要求访问令牌，供你在本机连接的 AI 客户端使用；这些客户端按你的指令读写文档，它们如何处理数据由其自身的政策决定；",
        "文档中的链接交由系统浏览器打开；分享到聊天应用时，文字只放到剪贴板，由你在该应用中粘贴发送；",
        "本应用不包含用于广告、统计、推送或地图的第三方代码库，也不会把你的文档发送给任何 AI 服务。",
      ],
    },
    {
      heading: "六、存储与安全",
      paragraphs: [
        "所有数据只保存在你的设备上。保存文档时先写入临时文件再替换原文件，并保留一份备份，以免写入中断造成损坏；含有访问令牌的文件仅你本人可读写。",
        "请妥善保管你的设备与用户账户：能够登录你账户的人也能读取上述数据。",
      ],
    },
    {
      heading: "七、你的权利",
      paragraphs: [
        "你可以随时查看、更正或删除本机上的数据，也可以撤回同意。我们不保存你的数据，因此无需向我们申请。",
        "卸载软件包不会删除你用户目录中的数据。如需全部删除，请先在“工具 → 系统”中关闭“开机启动”，退出本应用，再删除以下文件夹与文件：",
      ],
      bullets: [
        "~/.local/share/Quillbook",
        "~/.cache/Quillbook",
        "~/.config/Quillbook",
        "~/.config/autostart/quillbook.desktop（若存在）",
      ],
    },
    {
      heading: "八、未成年人",
      paragraphs: [
        "本应用不面向儿童设计，也不收集任何人的个人信息。未成年人请在监护人指导下使用。",
      ],
    },
    {
      heading: "九、政策更新",
      paragraphs: [
        "政策内容变化时，我们会发布新的版本号与生效日期。新版本随应用更新提供，你在更新后首次启动时会看到新版政策并需再次同意。",
      ],
    },
    {
      heading: "十、联系我们",
      paragraphs: [
        contacts.length > 0
          ? "对本政策有任何疑问，可以通过以下方式联系我们："
          : "本版本未附带开发者的联系方式；如需联系，请通过你获取本应用的渠道咨询。",
      ],
      ...(contacts.length > 0 ? { bullets: contacts } : {}),
    },
  ];
}
