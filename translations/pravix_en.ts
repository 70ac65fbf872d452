<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>pravix::BufferView</name>
    <message>
        <source>%1字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>, 地址 %1 = %2</source>
        <translation>, address %1 = %2</translation>
    </message>
</context>
<context>
    <name>pravix::CableTesterDialog</name>
    <message>
        <source>经 ppdev(/dev/parportN)访问并口时, 控制字读出的是上次写入的值,
不是硬件的实际状态: PIN1、PIN14、PIN16、PIN17 显示的是写入的电平.</source>
        <translation>Through ppdev (/dev/parportN), a read of the control register gives the value last written,
not the state of the hardware: PIN1, PIN14, PIN16 and PIN17 show the levels written.</translation>
    </message>
    <message>
        <source>Norvik下载线</source>
        <translation>Norvik cable</translation>
    </message>
    <message>
        <source>Atmel ByteBlaster下载线</source>
        <translation>Atmel ByteBlaster cable</translation>
    </message>
    <message>
        <source>Altera ByteBlaster下载线</source>
        <translation>Altera ByteBlaster cable</translation>
    </message>
    <message>
        <source>R1(保留)</source>
        <translation>R1(reserved)</translation>
    </message>
    <message>
        <source>R2(保留)</source>
        <translation>R2(reserved)</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>关于 Tovrin(&amp;A)...</source>
        <translation>&amp;About Tovrin...</translation>
    </message>
    <message>
        <source>关于 Tovrin</source>
        <translation>About Tovrin</translation>
    </message>
    <message>
        <source>Tovrin 1.0 版</source>
        <translation>Tovrin version 1.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>输入引脚: 只能读出它的电平</source>
        <translation>Input pin: its level can only be read</translation>
    </message>
    <message>
        <source>并口</source>
        <translation>Parallel port</translation>
    </message>
    <message>
        <source>数据字:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>控制字:</source>
        <translation>Control:</translation>
    </message>
    <message>
        <source>状态字:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>刷新%1</source>
        <translation>Refresh %1</translation>
    </message>
    <message>
        <source>下载线</source>
        <translation>Download cable</translation>
    </message>
    <message>
        <source>注意:是否使用了器件的锁存控制和输出控制</source>
        <translation>Note: check whether the cable uses its latch and output enable lines</translation>
    </message>
    <message>
        <source>并口未打开. 可在 %1 的 [ISP] 段用 device 选择端口.</source>
        <translation>The parallel port is not open. Choose a port with &quot;device&quot; in the [ISP] section of %1.</translation>
    </message>
    <message>
        <source>自动选择</source>
        <translation>chosen automatically</translation>
    </message>
    <message>
        <source>并口 0x%1: %2</source>
        <translation>Parallel port 0x%1: %2</translation>
    </message>
    <message>
        <source>经 ppdev 访问时, 控制字读出的是上次写入的值.</source>
        <translation>Through ppdev, the control register reads back the value last written.</translation>
    </message>
    <message>
        <source>使用PIN%1</source>
        <translation>uses PIN%1</translation>
    </message>
    <message>
        <source>请输入正确的数值.</source>
        <translation>Please enter a valid value.</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>模拟电缆 (sim:none)</source>
        <translation>Simulated cable (sim:none)</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>无法写入 %1, 端口未更改.</source>
        <translation>%1 could not be written; the port is unchanged.</translation>
    </message>
    <message>
        <source>下载线配置文件中[%1]的%2=%3超出范围(%4到%5), 使用默认值%6!</source>
        <translation>In the cable configuration file, %2=%3 in [%1] is outside %4 to %5; the default %6 is used!</translation>
    </message>
</context>
<context>
    <name>pravix::ConnectorView</name>
    <message>
        <source>并口的25针插座(正面)</source>
        <translation>The parallel port&apos;s 25-pin socket (front view)</translation>
    </message>
</context>
<context>
    <name>pravix::DeviceInfoDialog</name>
    <message>
        <source>器件名称:</source>
        <translation>Device name:</translation>
    </message>
    <message>
        <source>FLASH ROM(字节):</source>
        <translation>FLASH ROM (bytes):</translation>
    </message>
    <message>
        <source>EEPROM(字节):</source>
        <translation>EEPROM (bytes):</translation>
    </message>
    <message>
        <source>编程电压(V):</source>
        <translation>Programming voltage (V):</translation>
    </message>
    <message>
        <source>附加选项:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>特征ID(用&apos;,&apos;隔开):</source>
        <translation>Signature (separated by &apos;,&apos;):</translation>
    </message>
    <message>
        <source>%1 字符“%2”无法保存到器件库文件(GBK编码),请换用其他字符。</source>
        <translation>%1 The character &quot;%2&quot; cannot be stored in the device library file (GBK encoding); please use another character.</translation>
    </message>
    <message>
        <source>器件信息</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>(不超过32个,换行=CTRL+回车,用&apos;,&apos;隔开)</source>
        <translation>(at most 32, separated by &apos;,&apos;; Ctrl+Enter starts a new line)</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 请输入一个 %2 到 %3 之间的整数。</source>
        <translation>%1 Please enter a whole number from %2 to %3.</translation>
    </message>
    <message>
        <source>%1 请输入一个数字。</source>
        <translation>%1 Please enter a number.</translation>
    </message>
</context>
<context>
    <name>pravix::LastFileDialog</name>
    <message>
        <source>最近打开的文件(双击打开):</source>
        <translation>Recently opened files (double-click to open):</translation>
    </message>
    <message>
        <source>最近打开的文件</source>
        <translation>Recent files</translation>
    </message>
</context>
<context>
    <name>pravix::LibraryEditorDialog</name>
    <message>
        <source>器件列表文件(*.chip)</source>
        <translation>Device library files (*.chip)</translation>
    </message>
    <message>
        <source>  序号</source>
        <translation>  No.</translation>
    </message>
    <message>
        <source>器件名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>附加选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>编程电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>特征ID</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>%1字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>合并文件</source>
        <translation>Merge file</translation>
    </message>
    <message>
        <source>增加器件</source>
        <translation>Add device</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>整理</source>
        <translation>Tidy</translation>
    </message>
    <message>
        <source>器件库编辑器</source>
        <translation>Device library editor</translation>
    </message>
    <message>
        <source>器件库已修改, 是否保存?</source>
        <translation>The device library has changed. Save it?</translation>
    </message>
    <message>
        <source>发现重复器件! 是否删除重复?</source>
        <translation>Duplicate devices found! Delete the duplicates?</translation>
    </message>
    <message>
        <source>整理列表完成!</source>
        <translation>The list has been tidied!</translation>
    </message>
    <message>
        <source>器件列表</source>
        <translation>Device list</translation>
    </message>
    <message>
        <source>文件: %1</source>
        <translation>File: %1</translation>
    </message>
</context>
<context>
    <name>pravix::MemoryFiles</name>
    <message>
        <source>%1文件在读入后已在磁盘上更改; 使用编辑后的数据, 不重新读入.</source>
        <translation>The %1 file changed on disk since it was loaded; the edited data is used, the file is not loaded again.</translation>
    </message>
    <message>
        <source>%1文件在读入后已在磁盘上更改, 重新读入.</source>
        <translation>The %1 file changed on disk since it was loaded; loading it again.</translation>
    </message>
</context>
<context>
    <name>pravix::ProgrammerDialog</name>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Intel Hex文件(*.hex);;二进制文件(*.bin);;EEPROM文件(*.eep);;所有文件 (*)</source>
        <translation>Intel Hex files (*.hex);;Binary files (*.bin);;EEPROM files (*.eep);;All files (*)</translation>
    </message>
    <message>
        <source>EEPROM文件(*.eep);;Intel Hex文件(*.hex);;二进制文件(*.bin);;所有文件 (*)</source>
        <translation>EEPROM files (*.eep);;Intel Hex files (*.hex);;Binary files (*.bin);;All files (*)</translation>
    </message>
    <message>
        <source> [模拟]</source>
        <translation> [simulated]</translation>
    </message>
    <message>
        <source>器件</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>检测器件</source>
        <translation>Detect device</translation>
    </message>
    <message>
        <source>器件设置</source>
        <translation>Device settings</translation>
    </message>
    <message>
        <source>只读</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>擦除</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>写</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>读</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>写数据(FLASH)</source>
        <translation>Write (FLASH)</translation>
    </message>
    <message>
        <source>读数据(FLASH)</source>
        <translation>Read (FLASH)</translation>
    </message>
    <message>
        <source>读数据(EEPROM)</source>
        <translation>Read (EEPROM)</translation>
    </message>
    <message>
        <source>写数据(EEPROM)</source>
        <translation>Write (EEPROM)</translation>
    </message>
    <message>
        <source>程序设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关于Pravix(&amp;A)...</source>
        <translation>&amp;About Pravix...</translation>
    </message>
    <message>
        <source>错误的并口I/O地址!</source>
        <translation>Invalid parallel port I/O address!</translation>
    </message>
    <message>
        <source>保存设置发生错误, 本次的设置未能保存!</source>
        <translation>The settings could not be saved; this run&apos;s settings are lost!</translation>
    </message>
    <message>
        <source>加载器件库完成!</source>
        <translation>Device library loaded!</translation>
    </message>
    <message>
        <source>加载器件库失败!</source>
        <translation>The device library could not be loaded!</translation>
    </message>
    <message>
        <source>器件库文件: %1</source>
        <translation>Device library file: %1</translation>
    </message>
    <message>
        <source>写数据(EPPROM)</source>
        <translation>Write (EEPROM)</translation>
    </message>
    <message>
        <source>读数据(EPPROM)</source>
        <translation>Read (EEPROM)</translation>
    </message>
    <message>
        <source>初始化并口失败!</source>
        <translation>The parallel port could not be initialised!</translation>
    </message>
    <message>
        <source>初始化并口完成!</source>
        <translation>Parallel port initialised!</translation>
    </message>
    <message>
        <source>该器件无FLASH ROM!</source>
        <translation>This device has no FLASH ROM!</translation>
    </message>
    <message>
        <source>该器件无EEPROM!</source>
        <translation>This device has no EEPROM!</translation>
    </message>
    <message>
        <source>以下设置可能使芯片无法再编程:</source>
        <translation>These settings could leave the chip impossible to program again:</translation>
    </message>
    <message>
        <source>是否仍然写入?</source>
        <translation>Write them anyway?</translation>
    </message>
    <message>
        <source>请先选择器件!</source>
        <translation>Choose a device first!</translation>
    </message>
    <message>
        <source>请先打开FLASH ROM文件.
不需要时, 可在 程序设置 → 自动完成 中取消 &quot;打开FLASH ROM文件&quot;.</source>
        <translation>Open a FLASH ROM file first.
If you do not need one, clear &quot;Open FLASH ROM file&quot; in Settings → Automatic sequence.</translation>
    </message>
    <message>
        <source>请先打开EEPROM文件.
不需要时, 可在 程序设置 → 自动完成 中取消 &quot;打开EEPROM文件&quot;.</source>
        <translation>Open an EEPROM file first.
If you do not need one, clear &quot;Open EEPROM file&quot; in Settings → Automatic sequence.</translation>
    </message>
    <message>
        <source>正在操作器件, 请等待完成后再打开文件.</source>
        <translation>A job is running on the device; open the file when it has finished.</translation>
    </message>
    <message>
        <source>保存最近打开的文件列表发生错误!</source>
        <translation>The list of recently opened files could not be saved!</translation>
    </message>
    <message>
        <source>保存文件发生错误!</source>
        <translation>The file could not be saved!</translation>
    </message>
    <message>
        <source>是否停止当前操作?</source>
        <translation>Stop the running job?</translation>
    </message>
    <message>
        <source>正在操作器件, 完成后将关闭程序.
是否停止当前操作?</source>
        <translation>A job is running on the device; the program closes when it has finished.
Stop the running job?</translation>
    </message>
    <message>
        <source>请先打开FLASH ROM文件.
还没有要写入FLASH ROM的数据: 请打开文件, 或在 写数据 页中编辑后再按 &quot;写&quot;.</source>
        <translation>Open a FLASH ROM file first.
There is nothing to write to the FLASH ROM yet: open a file, or edit the data on the Write page, then press &quot;Write&quot;.</translation>
    </message>
    <message>
        <source>请先打开EEPROM文件.
还没有要写入EEPROM的数据: 请打开文件, 或在 写数据 页中编辑后再按 &quot;写&quot;.</source>
        <translation>Open an EEPROM file first.
There is nothing to write to the EEPROM yet: open a file, or edit the data on the Write page, then press &quot;Write&quot;.</translation>
    </message>
    <message>
        <source>请先打开FLASH ROM文件.
自动完成要写入或校验FLASH ROM, 但还没有要写入FLASH ROM的数据. 可在 程序设置 → 自动完成 中选择 &quot;打开FLASH ROM文件&quot;, 或取消 &quot;写FLASH ROM&quot; 和 &quot;效验FLASH ROM&quot;.</source>
        <translation>Open a FLASH ROM file first.
The automatic sequence writes or verifies the FLASH ROM, but there is nothing to write to it yet. In Settings → Automatic sequence, choose &quot;Open FLASH ROM file&quot;, or clear &quot;Write FLASH ROM&quot; and &quot;Verify FLASH ROM&quot;.</translation>
    </message>
    <message>
        <source>请先打开EEPROM文件.
自动完成要写入或校验EEPROM, 但还没有要写入EEPROM的数据. 可在 程序设置 → 自动完成 中选择 &quot;打开EEPROM文件&quot;, 或取消 &quot;写EEPROM&quot; 和 &quot;效验EEPROM&quot;.</source>
        <translation>Open an EEPROM file first.
The automatic sequence writes or verifies the EEPROM, but there is nothing to write to it yet. In Settings → Automatic sequence, choose &quot;Open EEPROM file&quot;, or clear &quot;Write EEPROM&quot; and &quot;Verify EEPROM&quot;.</translation>
    </message>
    <message>
        <source>已选择检测到的器件: %1</source>
        <translation>The detected device is now selected: %1</translation>
    </message>
    <message>
        <source>二进制文件(*.bin);;Intel Hex文件(*.hex)</source>
        <translation>Binary files (*.bin);;Intel Hex files (*.hex)</translation>
    </message>
    <message>
        <source>勾选 = 已编程(0)</source>
        <translation>Ticked = programmed (0)</translation>
    </message>
    <message>
        <source>下载线配置文件不是文本文件!</source>
        <translation>The cable configuration file is not a text file!</translation>
    </message>
    <message>
        <source>下载线配置文件不完整或已损坏!</source>
        <translation>The cable configuration file is cut off or damaged!</translation>
    </message>
    <message>
        <source>下载线配置文件中没有任何设置, 使用默认下载线!</source>
        <translation>The cable configuration file holds no settings; the default cable is used!</translation>
    </message>
    <message>
        <source>下载线配置文件中[%1]的%2没有连接, %2应为%3!</source>
        <translation>In the cable configuration file, %2 in [%1] is not wired; %2 takes %3!</translation>
    </message>
    <message>
        <source>下载线配置文件中[%1]的%2=%3不是并口引脚, %2应为%4!</source>
        <translation>In the cable configuration file, %2=%3 in [%1] is no pin of the port; %2 takes %4!</translation>
    </message>
    <message>
        <source>下载线配置文件中[%1]的%2=%3是输入引脚, %2应为%4!</source>
        <translation>In the cable configuration file, %2=%3 in [%1] is an input pin; %2 takes %4!</translation>
    </message>
    <message>
        <source>请修改该文件, 或在程序设置中选择其它下载线配置文件.</source>
        <translation>Correct the file, or choose another cable configuration file in the program settings.</translation>
    </message>
    <message>
        <source>GPIO线号</source>
        <translation>a GPIO line number</translation>
    </message>
    <message>
        <source>0到7</source>
        <translation>0 to 7</translation>
    </message>
    <message>
        <source>1到17</source>
        <translation>1 to 17</translation>
    </message>
    <message>
        <source>输出引脚1到9, 14, 16或17</source>
        <translation>an output pin: 1 to 9, 14, 16 or 17</translation>
    </message>
    <message>
        <source>0(不连接)或输出引脚1到9, 14, 16或17</source>
        <translation>0 (not wired) or an output pin: 1 to 9, 14, 16 or 17</translation>
    </message>
    <message>
        <source>设置文件不是文本文件, 本次使用默认设置, 关闭时不保存设置!</source>
        <translation>The settings file is not a text file: the default settings are used, and the settings are not saved at the close!</translation>
    </message>
    <message>
        <source>设置文件中[%1]的%2=%3超出范围(%4到%5), 使用默认值%6!</source>
        <translation>In the settings file, %2=%3 in [%1] is outside %4 to %5; the default %6 is used!</translation>
    </message>
    <message>
        <source>下载线配置文件中[%1]的%2=%3不是数值, %2应为%4!</source>
        <translation>In the cable configuration file, %2=%3 in [%1] is no number; %2 takes %4!</translation>
    </message>
    <message>
        <source>0(低电平)或1(高电平)</source>
        <translation>0 (low) or 1 (high)</translation>
    </message>
    <message>
        <source>请先打开FLASH ROM文件.
还没有要校验FLASH ROM的数据: 请打开文件, 或在 写数据 页中编辑并按 &quot;写&quot; 后再按 &quot;校验&quot;.</source>
        <translation>Open a FLASH ROM file first.
There is nothing to verify the FLASH ROM against yet: open a file, or edit the data on the Write page and press &quot;Write&quot;, then press &quot;Verify&quot;.</translation>
    </message>
    <message>
        <source>请先打开EEPROM文件.
还没有要校验EEPROM的数据: 请打开文件, 或在 写数据 页中编辑并按 &quot;写&quot; 后再按 &quot;校验&quot;.</source>
        <translation>Open an EEPROM file first.
There is nothing to verify the EEPROM against yet: open a file, or edit the data on the Write page and press &quot;Write&quot;, then press &quot;Verify&quot;.</translation>
    </message>
    <message>
        <source>请在 程序设置 → 并口设备 中选择端口 (并口设备, 直接访问端口地址, GPIO或FTDI下载线, SPI控制器, Arduino或USBasp编程器, 或模拟器件 sim:器件名), 重新启动程序后生效.</source>
        <translation>Choose the port in Settings → Port device (a parallel port device, direct port access, a GPIO or FTDI cable, an SPI controller, an Arduino or USBasp programmer, or a simulated chip sim:NAME); it takes effect when the program is started again.</translation>
    </message>
</context>
<context>
    <name>pravix::SettingsDialog</name>
    <message>
        <source>错误的并口I/O地址!</source>
        <translation>Invalid parallel port I/O address!</translation>
    </message>
    <message>
        <source>是否更改并口I/O地址? 注意:请正确设置该地址,错误的地址将可能导致计算机运行出错!</source>
        <translation>Change the parallel port I/O address? Note: set the address correctly; a wrong address may make the computer misbehave!</translation>
    </message>
    <message>
        <source>更改并口I/O地址须要重新启动程序!</source>
        <translation>A new parallel port I/O address takes effect when the program is started again!</translation>
    </message>
    <message>
        <source>是否将并口设备更改为 %1?</source>
        <translation>Change the port device to %1?</translation>
    </message>
    <message>
        <source>更改并口设备须要重新启动程序!</source>
        <translation>A new port device takes effect when the program is started again!</translation>
    </message>
    <message>
        <source>更改的语言在重新启动程序后生效.</source>
        <translation>The new language takes effect when the program is started again.</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>并口I/O地址</source>
        <translation>Parallel port I/O address</translation>
    </message>
    <message>
        <source>速度调节(0):</source>
        <translation>Speed (0):</translation>
    </message>
    <message>
        <source>速度调节</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>下载线配置文件</source>
        <translation>Cable configuration file</translation>
    </message>
    <message>
        <source>选择下载线配置文件</source>
        <translation>Choose the cable configuration file</translation>
    </message>
    <message>
        <source>并口设备</source>
        <translation>Port device</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>并口I/O地址:</source>
        <translation>Parallel port I/O address:</translation>
    </message>
    <message>
        <source>并口设备:</source>
        <translation>Port device:</translation>
    </message>
    <message>
        <source>下载线配置文件:</source>
        <translation>Cable configuration file:</translation>
    </message>
    <message>
        <source>语言/Language:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>自动完成</source>
        <translation>Automatic sequence</translation>
    </message>
    <message>
        <source>检测器件</source>
        <translation>Detect device</translation>
    </message>
    <message>
        <source>打开FLASH ROM文件</source>
        <translation>Open FLASH ROM file</translation>
    </message>
    <message>
        <source>打开EEPROM文件</source>
        <translation>Open EEPROM file</translation>
    </message>
    <message>
        <source>擦除FLASH ROM</source>
        <translation>Erase FLASH ROM</translation>
    </message>
    <message>
        <source>擦除EEPROM</source>
        <translation>Erase EEPROM</translation>
    </message>
    <message>
        <source>写FLASH ROM</source>
        <translation>Write FLASH ROM</translation>
    </message>
    <message>
        <source>写EEPROM</source>
        <translation>Write EEPROM</translation>
    </message>
    <message>
        <source>效验FLASH ROM</source>
        <translation>Verify FLASH ROM</translation>
    </message>
    <message>
        <source>效验EEPROM</source>
        <translation>Verify EEPROM</translation>
    </message>
    <message>
        <source>写入器件设置选项</source>
        <translation>Write device settings</translation>
    </message>
    <message>
        <source>热键</source>
        <translation>Hotkey</translation>
    </message>
    <message>
        <source>使用热键</source>
        <translation>Use the hotkey</translation>
    </message>
    <message>
        <source>此桌面不支持全局热键.</source>
        <translation>This desktop has no global hotkeys.</translation>
    </message>
    <message>
        <source>声音提示</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>校验出错时报告详细错误</source>
        <translation>List every differing byte when a verify fails</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>配置设置(*.ini)</source>
        <translation>Configuration files (*.ini)</translation>
    </message>
    <message>
        <source>速度调节(%1)</source>
        <translation>Speed (%1)</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>cannot be opened</translation>
    </message>
    <message>
        <source>直接访问I/O地址 (io)</source>
        <translation>Direct I/O access (io)</translation>
    </message>
    <message>
        <source>%1条线</source>
        <translation>%1 lines</translation>
    </message>
    <message>
        <source>GPIO芯片 %1 (%2)</source>
        <translation>GPIO chip %1 (%2)</translation>
    </message>
    <message>
        <source>自动选择并口</source>
        <translation>Choose the parallel port automatically</translation>
    </message>
    <message>
        <source>模拟芯片 %1 (sim)</source>
        <translation>Simulated chip %1 (sim)</translation>
    </message>
    <message>
        <source>写后校验</source>
        <translation>Verify after writing</translation>
    </message>
    <message>
        <source>SPI控制器 %1 (%2)</source>
        <translation>SPI controller %1 (%2)</translation>
    </message>
    <message>
        <source>Arduino编程器 %1 (%2)</source>
        <translation>Arduino programmer %1 (%2)</translation>
    </message>
    <message>
        <source>USBasp编程器 %1 (%2)</source>
        <translation>USBasp programmer %1 (%2)</translation>
    </message>
</context>
</TS>
