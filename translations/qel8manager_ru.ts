<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>Enter the host name or IP address of the Common Server.</source>
        <translation>Введите имя хоста или IP-адрес Common Server.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <translation>Порт должен быть числом от 1 до 65535.</translation>
    </message>
    <message>
        <source>Production</source>
        <translation>Рабочая</translation>
    </message>
    <message>
        <source>Staging</source>
        <translation>Предрабочая</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Тестовая</translation>
    </message>
    <message>
        <source>Development</source>
        <translation>Разработка</translation>
    </message>
    <message>
        <source>Colour %1</source>
        <translation>Цвет %1</translation>
    </message>
    <message>
        <source>protected: every write asks for the node&apos;s name</source>
        <translation>защищён: перед каждой записью нужно ввести имя узла</translation>
    </message>
    <message>
        <source>This is not a host name or address. Enter a name such as cs.example.com, an IPv4 address such as 10.0.0.5, an IPv6 address, or paste the server&apos;s whole URL.</source>
        <translation>Это не имя узла и не адрес. Введите имя, например cs.example.com, адрес IPv4, например 10.0.0.5, адрес IPv6 или вставьте полный URL сервера.</translation>
    </message>
    <message>
        <source>Only an http:// or https:// URL without a user name, query or fragment can be pasted here.</source>
        <translation>Сюда можно вставить только URL http:// или https:// без имени пользователя, запроса и фрагмента.</translation>
    </message>
    <message>
        <source>The path must start with &quot;/&quot; and hold no blanks, &quot;?&quot; or &quot;#&quot;.</source>
        <translation>Путь должен начинаться с «/» и не содержать пробелов, «?» и «#».</translation>
    </message>
    <message>
        <source>Reached: the server lists no node.</source>
        <translation>Связь есть: сервер не перечисляет ни одного узла.</translation>
    </message>
    <message numerus="yes">
        <source>Reached: %n node(s): %1</source>
        <translation>
            <numerusform>Связь есть: %n узел: %1</numerusform>
            <numerusform>Связь есть: %n узла: %1</numerusform>
            <numerusform>Связь есть: %n узлов: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>qel::TAboutForm</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ок</translation>
    </message>
</context>
<context>
    <name>qel::TAddCSForm</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Add Common Server</source>
        <translation>Добавить Common Server</translation>
    </message>
    <message>
        <source>Environment (optional)</source>
        <translation>Среда (необязательно)</translation>
    </message>
    <message>
        <source>Common Server %1 already used!</source>
        <translation>Common Server %1 уже используется!</translation>
    </message>
    <message>
        <source>Use connection with &amp;SSL</source>
        <translation>Использовать соединение &amp;SSL</translation>
    </message>
    <message>
        <source>&amp;Add CS</source>
        <translation>&amp;Добавить CS</translation>
    </message>
    <message>
        <source>T&amp;est</source>
        <translation>&amp;Проверить</translation>
    </message>
    <message>
        <source>A host name or address, or the server&apos;s whole URL (it is taken apart)</source>
        <translation>Имя узла или адрес либо полный URL сервера (он будет разобран на части)</translation>
    </message>
    <message>
        <source>Fetch the node list of this address; nothing is saved</source>
        <translation>Получить список узлов по этому адресу; ничего не сохраняется</translation>
    </message>
    <message>
        <source>&amp;Host or IP:</source>
        <translation>&amp;Узел или IP:</translation>
    </message>
    <message>
        <source>&amp;Port:</source>
        <translation>П&amp;орт:</translation>
    </message>
    <message>
        <source>Pa&amp;th:</source>
        <translation>П&amp;уть:</translation>
    </message>
    <message>
        <source>Fetching the node list of %1</source>
        <translation>Получение списка узлов с %1</translation>
    </message>
    <message>
        <source>no answer (details in the log)</source>
        <translation>нет ответа (подробности в журнале)</translation>
    </message>
    <message>
        <source>Not reached: %1</source>
        <translation>Связи нет: %1</translation>
    </message>
</context>
<context>
    <name>qel::TAddMasterForm</name>
    <message>
        <source>Edit master server</source>
        <translation>Изменить мастер-сервер</translation>
    </message>
    <message>
        <source>Master server:</source>
        <translation>Мастер-сервер:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Протокол:</translation>
    </message>
    <message>
        <source>attempts count:</source>
        <translation>число попыток:</translation>
    </message>
    <message>
        <source>Time update(s):</source>
        <translation>Интервал обновления (с):</translation>
    </message>
    <message>
        <source>Active Server</source>
        <translation>Активный сервер</translation>
    </message>
    <message>
        <source>Ask the master at Host:Port for its greeting</source>
        <translation>Запросить приветствие мастера по адресу Хост:Порт</translation>
    </message>
    <message>
        <source>Testing %1:%2</source>
        <translation>Проверка %1:%2</translation>
    </message>
    <message>
        <source>&amp;test</source>
        <translation>&amp;проверить</translation>
    </message>
</context>
<context>
    <name>qel::TAddSQLForm</name>
    <message>
        <source>Edit connect</source>
        <translation>Изменить подключение</translation>
    </message>
    <message>
        <source>Connection data:</source>
        <translation>Параметры подключения:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>SQL User:</source>
        <translation>Пользователь SQL:</translation>
    </message>
    <message>
        <source>SQL Password:</source>
        <translation>Пароль SQL:</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Подключение:</translation>
    </message>
    <message>
        <source>Pool(read):</source>
        <translation>Пул (чтение):</translation>
    </message>
    <message>
        <source>Pool(write):</source>
        <translation>Пул (запись):</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Активно</translation>
    </message>
    <message>
        <source>The password was taken out of &quot;Connection:&quot;: it belongs in &quot;SQL Password:&quot;, which is stored scrambled.</source>
        <translation>Пароль удалён из поля «Подключение:»: его место в поле «Пароль SQL:», которое хранится в зашифрованном виде.</translation>
    </message>
    <message>
        <source>&amp;Generate...</source>
        <translation>&amp;Сформировать...</translation>
    </message>
</context>
<context>
    <name>qel::TClientForm</name>
    <message>
        <source>Replication manager</source>
        <translation>Менеджер репликации</translation>
    </message>
    <message>
        <source>Check every node of every registered Common Server</source>
        <translation>Проверить все узлы всех зарегистрированных Common Server</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Основная</translation>
    </message>
    <message>
        <source>Add CS</source>
        <translation>Добавить CS</translation>
    </message>
    <message>
        <source>Delete CS</source>
        <translation>Удалить CS</translation>
    </message>
    <message>
        <source>Group settings</source>
        <translation>Групповые настройки</translation>
    </message>
    <message>
        <source>Update qel state</source>
        <translation>Обновить состояние QEL</translation>
    </message>
    <message>
        <source>Nodes</source>
        <translation>Узлы</translation>
    </message>
    <message>
        <source>Please, Select Common server!</source>
        <translation>Выберите Common Server!</translation>
    </message>
    <message>
        <source>These node windows hold changes that were neither saved on the node nor exported:
%1

Quit and discard them?</source>
        <translation>В этих окнах узлов есть изменения, которые не сохранены на узле и не экспортированы:
%1

Выйти и отбросить их?</translation>
    </message>
    <message>
        <source>No program of the desktop opened %1</source>
        <translation>Ни одна программа рабочего стола не открыла %1</translation>
    </message>
    <message>
        <source>Put the windows back in their default places and forget remembered sizes and column widths</source>
        <translation>Вернуть окна на места по умолчанию и забыть запомненные размеры и ширину столбцов</translation>
    </message>
    <message>
        <source>The manual is not installed (%1 was looked for beside the program and in the shared data folders).</source>
        <translation>Руководство не установлено (%1 искали рядом с программой и в общих папках данных).</translation>
    </message>
    <message>
        <source>No snapshot has been taken yet; snapshots will be kept in %1</source>
        <translation>Снимков ещё нет; они будут храниться в %1</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>&amp;Colors</source>
        <translation>&amp;Цвета</translation>
    </message>
    <message>
        <source>&amp;Add Common Server</source>
        <translation>&amp;Добавить Common Server</translation>
    </message>
    <message>
        <source>&amp;Delete Common Server</source>
        <translation>&amp;Удалить Common Server</translation>
    </message>
    <message>
        <source>&amp;Default Layout</source>
        <translation>&amp;Расположение по умолчанию</translation>
    </message>
    <message>
        <source>&amp;Reopen node windows at start</source>
        <translation>&amp;Открывать окна узлов заново при запуске</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>&amp;Каскадом</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Мозаикой</translation>
    </message>
    <message>
        <source>&amp;Filter the log</source>
        <translation>&amp;Фильтр журнала</translation>
    </message>
    <message>
        <source>A&amp;bout</source>
        <translation>О п&amp;рограмме</translation>
    </message>
    <message>
        <source>&amp;Fleet check...</source>
        <translation>&amp;Проверка всех узлов...</translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation>Строка меню</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Настройки</translation>
    </message>
    <message>
        <source>&amp;Utils</source>
        <translation>&amp;Сервис</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Окно</translation>
    </message>
    <message>
        <source>&amp;Manual</source>
        <translation>&amp;Руководство</translation>
    </message>
    <message>
        <source>Open &amp;log folder</source>
        <translation>Открыть папку &amp;журналов</translation>
    </message>
    <message>
        <source>Open &amp;snapshots folder</source>
        <translation>Открыть папку &amp;снимков</translation>
    </message>
    <message>
        <source>Show se&amp;ttings file</source>
        <translation>Показать файл &amp;настроек</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;Add CS</source>
        <translation>&amp;Добавить CS</translation>
    </message>
    <message>
        <source>&amp;Delete CS</source>
        <translation>&amp;Удалить CS</translation>
    </message>
    <message>
        <source>&amp;Group settings</source>
        <translation>&amp;Групповые настройки</translation>
    </message>
    <message>
        <source>Common Server %1 deleted</source>
        <translation>Common Server %1 удалён</translation>
    </message>
    <message>
        <source>U&amp;ndo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>Register the Common Server again with its label and protection</source>
        <translation>Снова зарегистрировать Common Server с его меткой и защитой</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>No table: open a node window and load its settings</source>
        <translation>Нет таблицы: откройте окно узла и загрузите его настройки</translation>
    </message>
</context>
<context>
    <name>qel::TCompareForm</name>
    <message>
        <source>1 row</source>
        <translation>1 строка</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>строк: %1</translation>
    </message>
    <message>
        <source>The selected rows are the same on both sides: nothing to copy.</source>
        <translation>Выбранные строки одинаковы с обеих сторон: копировать нечего.</translation>
    </message>
    <message>
        <source>Only differences</source>
        <translation>Только различия</translation>
    </message>
    <message>
        <source>Copy selected rows here</source>
        <translation>Скопировать выбранные строки сюда</translation>
    </message>
    <message>
        <source>Copy whole table here</source>
        <translation>Скопировать всю таблицу сюда</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Compare with %1</source>
        <translation>Сравнение с %1</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>Таблица</translation>
    </message>
    <message>
        <source>Only in other</source>
        <translation>Только там</translation>
    </message>
    <message>
        <source>Only here</source>
        <translation>Только здесь</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Изменено</translation>
    </message>
    <message>
        <source>Rows only %1 holds</source>
        <translation>Строки, которые есть только в %1</translation>
    </message>
    <message>
        <source>Rows only this window holds</source>
        <translation>Строки, которые есть только в этом окне</translation>
    </message>
    <message>
        <source>Rows both hold (same key) with different values</source>
        <translation>Строки, которые есть с обеих сторон (тот же ключ), но с разными значениями</translation>
    </message>
    <message>
        <source>Make the selected rows of this window&apos;s table what the other side holds: a row only the other side has is added here, a changed row takes its values, and a row only this window has is deleted here. Nothing is sent until &quot;Save settings on server&quot;.</source>
        <translation>Сделать выбранные строки таблицы этого окна такими же, как на другой стороне: строка, которая есть только там, добавляется сюда, изменённая строка получает те значения, а строка, которая есть только в этом окне, здесь удаляется. Ничего не отправляется до «Сохранить настройки на сервере».</translation>
    </message>
    <message>
        <source>Make this window&apos;s table equal to the other side&apos;s: its extra rows are added here, changed rows take its values, and rows only this window has are deleted here. Nothing is sent until &quot;Save settings on server&quot;.</source>
        <translation>Сделать таблицу этого окна равной таблице другой стороны: недостающие строки добавляются сюда, изменённые получают те значения, а строки, которые есть только в этом окне, здесь удаляются. Ничего не отправляется до «Сохранить настройки на сервере».</translation>
    </message>
    <message>
        <source>Neither side holds any table.</source>
        <translation>Ни на одной стороне нет таблиц.</translation>
    </message>
    <message>
        <source>All %1 tables are equal.</source>
        <translation>Все таблицы (%1) совпадают.</translation>
    </message>
    <message>
        <source>%1 of %2 tables differ.</source>
        <translation>Различаются таблицы: %1 из %2.</translation>
    </message>
    <message>
        <source>Here: %1
Other: %2
%3</source>
        <translation>Здесь: %1
Там: %2
%3</translation>
    </message>
    <message>
        <source>Only the other side holds this table</source>
        <translation>Эта таблица есть только на другой стороне</translation>
    </message>
    <message>
        <source>Only this window holds this table</source>
        <translation>Эта таблица есть только в этом окне</translation>
    </message>
    <message>
        <source>Both sides hold the same rows</source>
        <translation>На обеих сторонах одни и те же строки</translation>
    </message>
    <message>
        <source>%1: both sides hold the same rows.</source>
        <translation>%1: на обеих сторонах одни и те же строки.</translation>
    </message>
    <message>
        <source>%1: %2 only in other, %3 only here, %4 changed.</source>
        <translation>%1: только там — %2, только здесь — %3, изменено — %4.</translation>
    </message>
    <message>
        <source> This window has no %1 table.</source>
        <translation> В этом окне нет таблицы %1.</translation>
    </message>
    <message>
        <source> The other side has no %1 table.</source>
        <translation> На другой стороне нет таблицы %1.</translation>
    </message>
    <message>
        <source>This window has no %1 page: its rows cannot be copied here.</source>
        <translation>В этом окне нет страницы %1: её строки нельзя скопировать сюда.</translation>
    </message>
    <message>
        <source>%1 changed in the window meanwhile: nothing was copied; choose the rows again.</source>
        <translation>Таблица %1 тем временем изменилась в окне: ничего не скопировано; выберите строки заново.</translation>
    </message>
    <message>
        <source>%1: nothing was copied: %2</source>
        <translation>%1: ничего не скопировано: %2</translation>
    </message>
    <message>
        <source>%1: copying stopped at a value this window refuses (%2 copied before it): %3</source>
        <translation>%1: копирование остановлено на значении, которое это окно не принимает (до него скопировано: %2): %3</translation>
    </message>
    <message>
        <source>%1 of %2 copied here; &quot;Save settings on server&quot; sends them.</source>
        <translation>Скопировано сюда из %2 (%1); «Сохранить настройки на сервере» отправит их.</translation>
    </message>
    <message>
        <source> This window&apos;s %1 has no column %2: those values were not copied.</source>
        <translation> В таблице %1 этого окна нет столбца %2: эти значения не скопированы.</translation>
    </message>
</context>
<context>
    <name>qel::TConnectionDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
</context>
<context>
    <name>qel::TConnectionEditors</name>
    <message>
        <source>Please, select &quot;%1&quot; page!</source>
        <translation>Выберите страницу «%1»!</translation>
    </message>
    <message>
        <source>The row cannot be edited: %1</source>
        <translation>Строку нельзя изменить: %1</translation>
    </message>
    <message>
        <source>The table %1 was reloaded meanwhile: nothing was written</source>
        <translation>Таблица %1 тем временем была перезагружена: ничего не записано</translation>
    </message>
</context>
<context>
    <name>qel::TConnectionStringForm</name>
    <message>
        <source>Connection string</source>
        <translation>Строка подключения</translation>
    </message>
    <message>
        <source>Data link file</source>
        <translation>Файл связи с данными</translation>
    </message>
    <message>
        <source>Data link files (*.udl)</source>
        <translation>Файлы связи с данными (*.udl)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Use &amp;data link file:</source>
        <translation>Использовать &amp;файл связи с данными:</translation>
    </message>
    <message>
        <source>Use &amp;connection string:</source>
        <translation>Использовать &amp;строку подключения:</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Обзор...</translation>
    </message>
    <message>
        <source>&amp;Integrated security</source>
        <translation>&amp;Встроенная безопасность</translation>
    </message>
    <message>
        <source>&amp;User name:</source>
        <translation>&amp;Имя пользователя:</translation>
    </message>
    <message>
        <source>Property</source>
        <translation>Свойство</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Добавить</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>The password is not kept here: it goes in &quot;SQL Password:&quot;, which is stored scrambled.</source>
        <translation>Пароль здесь не хранится: его место в поле «Пароль SQL:», которое хранится в зашифрованном виде.</translation>
    </message>
    <message>
        <source>&amp;Provider:</source>
        <translation>&amp;Поставщик:</translation>
    </message>
    <message>
        <source>&amp;Server:</source>
        <translation>&amp;Сервер:</translation>
    </message>
    <message>
        <source>Data&amp;base:</source>
        <translation>&amp;База данных:</translation>
    </message>
    <message>
        <source>Log on:</source>
        <translation>Вход:</translation>
    </message>
    <message>
        <source>Further properties:</source>
        <translation>Прочие свойства:</translation>
    </message>
    <message>
        <source>Connection &amp;string:</source>
        <translation>Строка подк&amp;лючения:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Choose the data link file the node&apos;s provider reads.</source>
        <translation>Выберите файл связи с данными, который читает поставщик узла.</translation>
    </message>
    <message>
        <source>The file is not on this computer; the node reads it where it runs.</source>
        <translation>Этого файла нет на этом компьютере; узел читает его там, где работает.</translation>
    </message>
    <message>
        <source>The file holds: %1</source>
        <translation>В файле: %1</translation>
    </message>
    <message>
        <source>Choose a data link file</source>
        <translation>Выберите файл связи с данными</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
</context>
<context>
    <name>qel::TDiffModel</name>
    <message>
        <source>Changed on the node since this window loaded it — writing replaces that change</source>
        <translation>Изменено на узле после загрузки в это окно — запись заменит это изменение</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Добавлено</translation>
    </message>
    <message>
        <source>Only in other</source>
        <translation>Только там</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>Only here</source>
        <translation>Только здесь</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Изменено</translation>
    </message>
    <message>
        <source>Equal</source>
        <translation>Совпадает</translation>
    </message>
    <message>
        <source>on the node: %1 / sent: %2</source>
        <translation>на узле: %1 / отправлено: %2</translation>
    </message>
    <message>
        <source>here: %1 / other: %2</source>
        <translation>здесь: %1 / там: %2</translation>
    </message>
    <message>
        <source>The node has no such row; the write adds it</source>
        <translation>На узле нет такой строки; запись добавит её</translation>
    </message>
    <message>
        <source>Only the other side has this row</source>
        <translation>Эта строка есть только на другой стороне</translation>
    </message>
    <message>
        <source>The write deletes this row from the node</source>
        <translation>Запись удалит эту строку с узла</translation>
    </message>
    <message>
        <source>Only this window has this row</source>
        <translation>Эта строка есть только в этом окне</translation>
    </message>
    <message>
        <source>The highlighted cells differ</source>
        <translation>Выделенные ячейки различаются</translation>
    </message>
    <message>
        <source>Both sides hold this row alike</source>
        <translation>На обеих сторонах эта строка одинакова</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Rows are matched by this column</source>
        <translation>Строки сопоставляются по этому столбцу</translation>
    </message>
</context>
<context>
    <name>qel::TEditorPropertyFrom</name>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Colors of grids:</source>
        <translation>Цвета таблиц:</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Мастер</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Слейв</translation>
    </message>
</context>
<context>
    <name>qel::TFilterHeader</name>
    <message>
        <source>Filter</source>
        <translation>Фильтр</translation>
    </message>
    <message>
        <source>Show only rows whose cell in this column matches: text it contains, a pattern with * and ?, =, &lt;&gt;, &lt;, &lt;=, &gt;, &gt;= a value, or &quot;empty&quot;</source>
        <translation>Показывать только строки, у которых ячейка в этом столбце подходит: содержит текст, совпадает с шаблоном с * и ?, сравнивается со значением через =, &lt;&gt;, &lt;, &lt;=, &gt;, &gt;=, или «empty» (пусто)</translation>
    </message>
</context>
<context>
    <name>qel::TFindBar</name>
    <message>
        <source>Find in this table</source>
        <translation>Найти в этой таблице</translation>
    </message>
    <message>
        <source>Match &amp;case</source>
        <translation>С учётом &amp;регистра</translation>
    </message>
    <message>
        <source>&amp;Whole cell</source>
        <translation>&amp;Ячейка целиком</translation>
    </message>
    <message>
        <source>Previous match (Shift+Enter, Shift+F3)</source>
        <translation>Предыдущее совпадение (Shift+Enter, Shift+F3)</translation>
    </message>
    <message>
        <source>Next match (Enter, F3)</source>
        <translation>Следующее совпадение (Enter, F3)</translation>
    </message>
    <message>
        <source>000000 of 000000</source>
        <translation>000000 из 000000</translation>
    </message>
    <message>
        <source>Close the find bar (Esc)</source>
        <translation>Закрыть панель поиска (Esc)</translation>
    </message>
    <message>
        <source>Find:</source>
        <translation>Найти:</translation>
    </message>
    <message>
        <source>No match</source>
        <translation>Нет совпадений</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
</context>
<context>
    <name>qel::TFleetCheckForm</name>
    <message>
        <source>Findings across nodes</source>
        <translation>Находки по нескольким узлам</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>Проверить снова</translation>
    </message>
    <message>
        <source>Save as CSV...</source>
        <translation>Сохранить в CSV...</translation>
    </message>
    <message>
        <source>Fleet check</source>
        <translation>Проверка всех узлов</translation>
    </message>
    <message>
        <source>Fleet check — %1</source>
        <translation>Проверка всех узлов — %1</translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>Сохранить в CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Файлы CSV (*.csv)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Select a finding to select its nodes in the grid</source>
        <translation>Выберите находку, чтобы выделить её узлы в таблице</translation>
    </message>
    <message>
        <source>No Common Server is registered: add one with &quot;Add CS&quot; first</source>
        <translation>Не зарегистрирован ни один Common Server: сначала добавьте его кнопкой «Добавить CS»</translation>
    </message>
    <message>
        <source>Fetching the node list of %1…</source>
        <translation>Получение списка узлов %1…</translation>
    </message>
    <message>
        <source>Fetching the node lists of %1 Common Servers…</source>
        <translation>Получение списков узлов Common Server (%1)…</translation>
    </message>
    <message>
        <source>Cancelling: no further node starts; the exchanges under way are abandoned…</source>
        <translation>Отмена: новые узлы не проверяются; идущие обмены брошены…</translation>
    </message>
    <message>
        <source>Checking %1, %2 at a time…</source>
        <translation>Проверка %1, по %2 одновременно…</translation>
    </message>
    <message>
        <source>%1 node</source>
        <translation>%1 узла</translation>
    </message>
    <message>
        <source>%1 nodes</source>
        <translation>%1 узлов</translation>
    </message>
    <message>
        <source>%1 (%2)
Nodes: %3</source>
        <translation>%1 (%2)
Узлы: %3</translation>
    </message>
    <message>
        <source>Findings across nodes: none</source>
        <translation>Находки по нескольким узлам: нет</translation>
    </message>
    <message>
        <source>Findings across nodes (%1)</source>
        <translation>Находки по нескольким узлам (%1)</translation>
    </message>
    <message>
        <source>The fleet check failed: %1</source>
        <translation>Проверка всех узлов не удалась: %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 из %2</translation>
    </message>
    <message>
        <source>Node list not fetched: %1</source>
        <translation>Список узлов не получен: %1</translation>
    </message>
    <message>
        <source>%1
Saved as %2</source>
        <translation>%1
Сохранено в %2</translation>
    </message>
    <message>
        <source>The CSV file was not saved: %1</source>
        <translation>Файл CSV не сохранён: %1</translation>
    </message>
</context>
<context>
    <name>qel::TFleetNodeModel</name>
    <message>
        <source>Finding across nodes:
%1</source>
        <translation>Находка по нескольким узлам:
%1</translation>
    </message>
    <message>
        <source>… %1 more</source>
        <translation>… и ещё %1</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Node</source>
        <translation>Узел</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Роль</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Ошибки</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>Предупреждения</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>First problem</source>
        <translation>Первая проблема</translation>
    </message>
</context>
<context>
    <name>qel::TFormCheckMapping</name>
    <message>
        <source>Check mapping...</source>
        <translation>Проверка маппинга...</translation>
    </message>
    <message>
        <source>Ok!</source>
        <translation>ОК!</translation>
    </message>
</context>
<context>
    <name>qel::TGridProxy</name>
    <message>
        <source>&quot;%1&quot; needs a value after %2</source>
        <translation>«%1»: после %2 нужно значение</translation>
    </message>
    <message>
        <source>no such column</source>
        <translation>нет такого столбца</translation>
    </message>
    <message>
        <source>Filter of %1 not applied: %2</source>
        <translation>Фильтр столбца %1 не применён: %2</translation>
    </message>
</context>
<context>
    <name>qel::TGuardedWrite</name>
    <message>
        <source>Snapshot before writing ...</source>
        <translation>Снимок перед записью ...</translation>
    </message>
    <message>
        <source>Nothing was sent: %1</source>
        <translation>Ничего не отправлено: %1</translation>
    </message>
    <message>
        <source>cancelled before every snapshot was taken</source>
        <translation>отменено до того, как были сняты все снимки</translation>
    </message>
    <message>
        <source>Not confirmed: nothing was sent</source>
        <translation>Не подтверждено: ничего не отправлено</translation>
    </message>
    <message>
        <source>No snapshot of %1 could be taken before &quot;%2&quot;:
%3

Without one, what the node holds now cannot be restored from this program.
Write without a snapshot?</source>
        <translation>Не удалось снять снимок %1 перед «%2»:
%3

Без снимка то, что сейчас хранится на узле, нельзя будет восстановить из этой программы.
Записать без снимка?</translation>
    </message>
    <message>
        <source>Nothing was sent: no snapshot of %1</source>
        <translation>Ничего не отправлено: нет снимка %1</translation>
    </message>
    <message>
        <source>Nothing was sent to %1: the preview was cancelled</source>
        <translation>Ничего не отправлено на %1: предпросмотр отменён</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Экспорт не удался</translation>
    </message>
    <message>
        <source>Saving failed</source>
        <translation>Сохранение не удалось</translation>
    </message>
    <message>
        <source>Nothing to export: no mapping table is loaded</source>
        <translation>Нечего экспортировать: не загружена ни одна таблица маппинга</translation>
    </message>
    <message>
        <source>Comparing with what the node holds ...</source>
        <translation>Сравнение с тем, что хранит узел ...</translation>
    </message>
    <message>
        <source>Snapshot of %1 (%2 of %3) ...</source>
        <translation>Снимок %1 (%2 из %3) ...</translation>
    </message>
</context>
<context>
    <name>qel::TInstallPage</name>
    <message>
        <source>4. Master server:</source>
        <translation>4. Мастер-сервер:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Протокол:</translation>
    </message>
    <message>
        <source>attempts count:</source>
        <translation>число попыток:</translation>
    </message>
    <message>
        <source>Time update(s):</source>
        <translation>Интервал обновления (с):</translation>
    </message>
    <message>
        <source>№ start transaction (master):</source>
        <translation>№ начальной транзакции (мастер):</translation>
    </message>
    <message>
        <source>№ start transaction (slave):</source>
        <translation>№ начальной транзакции (слейв):</translation>
    </message>
    <message>
        <source>5. Edit connection data:</source>
        <translation>5. Параметры подключения:</translation>
    </message>
    <message>
        <source>Generate...</source>
        <translation>Создать...</translation>
    </message>
    <message>
        <source>Build the connection string; password items are left out of it</source>
        <translation>Собрать строку подключения; пароли в неё не включаются</translation>
    </message>
    <message>
        <source>SQL User:</source>
        <translation>Пользователь SQL:</translation>
    </message>
    <message>
        <source>SQL Password:</source>
        <translation>Пароль SQL:</translation>
    </message>
    <message>
        <source>Pool(read):</source>
        <translation>Пул (чтение):</translation>
    </message>
    <message>
        <source>Pool(write):</source>
        <translation>Пул (запись):</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Подключение:</translation>
    </message>
    <message>
        <source>Information:</source>
        <translation>Сведения:</translation>
    </message>
    <message>
        <source>Self GUID:</source>
        <translation>Собственный GUID:</translation>
    </message>
    <message>
        <source>Master GUID:</source>
        <translation>GUID мастера:</translation>
    </message>
    <message>
        <source>SQL GUID:</source>
        <translation>GUID SQL:</translation>
    </message>
    <message>
        <source>1. Select Type:</source>
        <translation>1. Выберите тип:</translation>
    </message>
    <message>
        <source>2. Set server name:</source>
        <translation>2. Задайте имя сервера:</translation>
    </message>
    <message>
        <source>3. Payload packet size (Kb) :</source>
        <translation>3. Размер пакета данных (КБ):</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Rewrite the tables in this window for the role above; saving and starting are asked after</source>
        <translation>Переписать таблицы этого окна для выбранной роли; о сохранении и запуске будет задан вопрос после</translation>
    </message>
</context>
<context>
    <name>qel::TInstallTab</name>
    <message>
        <source>The Install tab cannot read the tables</source>
        <translation>Вкладка установки не может прочитать таблицы</translation>
    </message>
    <message>
        <source>Error occurred. Please, load settings</source>
        <translation>Произошла ошибка. Загрузите настройки</translation>
    </message>
    <message>
        <source>Check field - &quot;connection name&quot;</source>
        <translation>Проверьте поле «connection name»</translation>
    </message>
    <message>
        <source>Nothing was installed: %1</source>
        <translation>Ничего не установлено: %1</translation>
    </message>
    <message>
        <source>Installed as %1 in this window&apos;s tables, not saved yet</source>
        <translation>Установлено как %1 в таблицах этого окна, ещё не сохранено</translation>
    </message>
    <message>
        <source>Instal successfully</source>
        <translation>Установка выполнена</translation>
    </message>
    <message>
        <source>Save settings?</source>
        <translation>Сохранить настройки?</translation>
    </message>
    <message>
        <source>Save settings successfully</source>
        <translation>Настройки сохранены</translation>
    </message>
    <message>
        <source>Start server?</source>
        <translation>Запустить сервер?</translation>
    </message>
</context>
<context>
    <name>qel::TJobRunner</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source> cancelling…</source>
        <translation> отмена…</translation>
    </message>
    <message>
        <source>, cancelling…</source>
        <translation>, отмена…</translation>
    </message>
    <message>
        <source> — %1 s</source>
        <translation> — %1 с</translation>
    </message>
</context>
<context>
    <name>qel::TListStructForm</name>
    <message>
        <source>server</source>
        <translation>сервер</translation>
    </message>
    <message>
        <source>Label and protection...</source>
        <translation>Метка и защита...</translation>
    </message>
    <message>
        <source>Fleet check...</source>
        <translation>Проверка всех узлов...</translation>
    </message>
    <message>
        <source>QEL nodes</source>
        <translation>Узлы QEL</translation>
    </message>
    <message>
        <source>List of structures</source>
        <translation>Список структур</translation>
    </message>
    <message>
        <source>Register a Common Server with &quot;Add CS&quot; on the tool bar or Utils &gt; Add Common Server.</source>
        <translation>Зарегистрируйте Common Server кнопкой «Добавить CS» на панели инструментов или через Сервис &gt; Добавить Common Server.</translation>
    </message>
    <message>
        <source>Loading the node list…</source>
        <translation>Загрузка списка узлов…</translation>
    </message>
    <message>
        <source>Waiting for the running action…</source>
        <translation>Ожидание завершения текущего действия…</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>Node list not loaded: </source>
        <translation>Список узлов не загружен: </translation>
    </message>
    <message>
        <source>Loading the nodes of %1</source>
        <translation>Загрузка узлов %1</translation>
    </message>
    <message>
        <source>%1
Role not known yet: the node list does not say it; it shows once the node&apos;s settings are loaded from the node.</source>
        <translation>%1
Роль пока неизвестна: список узлов её не сообщает; она появится после загрузки настроек с узла.</translation>
    </message>
    <message>
        <source>%1
Role: %2</source>
        <translation>%1
Роль: %2</translation>
    </message>
</context>
<context>
    <name>qel::TLogForm</name>
    <message>
        <source>Event Log </source>
        <translation>Журнал событий </translation>
    </message>
    <message>
        <source>All entries</source>
        <translation>Все записи</translation>
    </message>
    <message>
        <source>Warnings and errors</source>
        <translation>Предупреждения и ошибки</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Ошибки</translation>
    </message>
    <message>
        <source>Show only entries of this importance or more</source>
        <translation>Показывать только записи этой важности и выше</translation>
    </message>
    <message>
        <source>Search the log</source>
        <translation>Поиск в журнале</translation>
    </message>
    <message>
        <source>Show only the entries that hold this text (any letter case), among the last %1 lines of the log</source>
        <translation>Показывать только записи с этим текстом (без учёта регистра) среди последних %1 строк журнала</translation>
    </message>
</context>
<context>
    <name>qel::TMemTableModel</name>
    <message>
        <source>%1, row %2, column %3</source>
        <translation>%1, строка %2, столбец %3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; refused: %2</source>
        <translation>«%1» не принято: %2</translation>
    </message>
    <message>
        <source>internal application error</source>
        <translation>внутренняя ошибка программы</translation>
    </message>
    <message>
        <source>New row, not yet saved</source>
        <translation>Новая строка, ещё не сохранена</translation>
    </message>
    <message>
        <source>Changed, not yet saved; was: %1</source>
        <translation>Изменено, ещё не сохранено; было: %1</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>(пусто)</translation>
    </message>
</context>
<context>
    <name>qel::TNodePickerForm</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Compare with another node</source>
        <translation>Сравнение с другим узлом</translation>
    </message>
    <message>
        <source>Common Server:</source>
        <translation>Common Server:</translation>
    </message>
    <message>
        <source>No Common Server is registered.</source>
        <translation>Не зарегистрирован ни один Common Server.</translation>
    </message>
    <message>
        <source>Loading the nodes of %1...</source>
        <translation>Загрузка узлов %1...</translation>
    </message>
    <message>
        <source>Loading the nodes of %1</source>
        <translation>Загрузка узлов %1</translation>
    </message>
    <message>
        <source>%1 lists no node.</source>
        <translation>В %1 нет ни одного узла.</translation>
    </message>
    <message>
        <source>Loading the node list was cancelled.</source>
        <translation>Загрузка списка узлов отменена.</translation>
    </message>
    <message>
        <source>The node list of %1 could not be read (see the log).</source>
        <translation>Не удалось прочитать список узлов %1 (подробности в журнале).</translation>
    </message>
    <message>
        <source>The node list of %1 could not be loaded: %2</source>
        <translation>Не удалось загрузить список узлов %1: %2</translation>
    </message>
    <message>
        <source>Another action is still running; the node list was not loaded. Try &quot;Reload&quot; when it has finished.</source>
        <translation>Ещё выполняется другое действие; список узлов не загружен. Нажмите «Обновить», когда оно завершится.</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Обновить</translation>
    </message>
    <message>
        <source>C&amp;ompare</source>
        <translation>&amp;Сравнить</translation>
    </message>
</context>
<context>
    <name>qel::TNodeWindowParts</name>
    <message>
        <source>Another action of this window is running: wait for it or cancel it</source>
        <translation>В этом окне выполняется другое действие: дождитесь его завершения или отмените его</translation>
    </message>
    <message>
        <source>Nothing loaded: %1</source>
        <translation>Ничего не загружено: %1</translation>
    </message>
    <message>
        <source>1 table loaded</source>
        <translation>Загружена 1 таблица</translation>
    </message>
    <message>
        <source>%1 tables loaded</source>
        <translation>Загружено таблиц: %1</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, с ошибкой: %1</translation>
    </message>
    <message>
        <source>, %1 unreadable (empty page)</source>
        <translation>, не прочитано (пустая страница): %1</translation>
    </message>
    <message>
        <source>, %1 not asked for (cancelled)</source>
        <translation>, не запрошено (отмена): %1</translation>
    </message>
    <message>
        <source> - see the log</source>
        <translation> — подробности в журнале</translation>
    </message>
</context>
<context>
    <name>qel::TProtectedWriteDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Protected server</source>
        <translation>Защищённый сервер</translation>
    </message>
    <message>
        <source>%1 %2 on this protected server?</source>
        <translation>%1 %2 на этом защищённом сервере?</translation>
    </message>
    <message>
        <source>Type the node&apos;s name, %1, to confirm:</source>
        <translation>Для подтверждения введите имя узла, %1:</translation>
    </message>
    <message>
        <source>%1 these %2 nodes on this protected server?</source>
        <translation>%1 эти узлы (%2) на этом защищённом сервере?</translation>
    </message>
    <message>
        <source>Type the number of nodes, %1, to confirm:</source>
        <translation>Для подтверждения введите число узлов, %1:</translation>
    </message>
    <message>
        <source>%1 on this protected server?</source>
        <translation>%1 на этом защищённом сервере?</translation>
    </message>
    <message>
        <source>Type %1 to confirm:</source>
        <translation>Для подтверждения введите %1:</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Запустить</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Save settings on server</source>
        <translation>Сохранить настройки на сервере</translation>
    </message>
    <message>
        <source>Export mapping</source>
        <translation>Экспорт маппинга</translation>
    </message>
</context>
<context>
    <name>qel::TRecordNavigator</name>
    <message>
        <source>internal application error</source>
        <translation>внутренняя ошибка программы</translation>
    </message>
</context>
<context>
    <name>qel::TSafetyActions</name>
    <message>
        <source>Another node...</source>
        <translation>Другой узел...</translation>
    </message>
    <message>
        <source>Settings file...</source>
        <translation>Файл настроек...</translation>
    </message>
    <message>
        <source>Snapshot...</source>
        <translation>Снимок...</translation>
    </message>
    <message>
        <source>Table folder...</source>
        <translation>Папка таблиц...</translation>
    </message>
    <message>
        <source>Compare with...</source>
        <translation>Сравнить с...</translation>
    </message>
    <message>
        <source>Compare this window&apos;s tables with another node, a settings file, a snapshot or a table folder, and copy rows across</source>
        <translation>Сравнить таблицы этого окна с другим узлом, файлом настроек, снимком или папкой таблиц и перенести строки</translation>
    </message>
    <message>
        <source>Load settings from snapshot...</source>
        <translation>Загрузить настройки из снимка...</translation>
    </message>
    <message>
        <source>Load the settings this node held before one of the writes to it; &quot;Save settings on server&quot; then sends them back</source>
        <translation>Загрузить настройки, которые были на узле перед одной из записей; затем «Сохранить настройки на сервере» отправит их обратно</translation>
    </message>
    <message>
        <source>This window has no node: it has no snapshots</source>
        <translation>У этого окна нет узла: снимков нет</translation>
    </message>
    <message>
        <source>Nothing to compare: no table is loaded</source>
        <translation>Нечего сравнивать: не загружена ни одна таблица</translation>
    </message>
    <message>
        <source> on </source>
        <translation> на </translation>
    </message>
    <message>
        <source>snapshot </source>
        <translation>снимок </translation>
    </message>
    <message>
        <source>Nothing to compare: %1</source>
        <translation>Нечего сравнивать: %1</translation>
    </message>
    <message>
        <source>Reading %1 ...</source>
        <translation>Чтение %1 ...</translation>
    </message>
    <message>
        <source>Cannot compare with %1: %2</source>
        <translation>Не удалось сравнить с %1: %2</translation>
    </message>
    <message>
        <source>Cannot compare with %1: nothing could be read (see the log)</source>
        <translation>Не удалось сравнить с %1: ничего не прочитано (подробности в журнале)</translation>
    </message>
    <message>
        <source>%1 rows copied from %2; &quot;Save settings on server&quot; sends them</source>
        <translation>Скопировано строк из %2: %1; «Сохранить настройки на сервере» отправит их</translation>
    </message>
</context>
<context>
    <name>qel::TSelectGroupForm</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Select QEL servers...</source>
        <translation>Выбор серверов QEL...</translation>
    </message>
    <message>
        <source>QEL Server</source>
        <translation>Сервер QEL</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Инвертировать</translation>
    </message>
    <message>
        <source>Loading the nodes of %1</source>
        <translation>Загрузка узлов %1</translation>
    </message>
    <message>
        <source>Loading the node list was cancelled.</source>
        <translation>Загрузка списка узлов отменена.</translation>
    </message>
    <message>
        <source>The node list of %1 could not be read (see the log).</source>
        <translation>Не удалось прочитать список узлов %1 (подробности в журнале).</translation>
    </message>
    <message>
        <source>The node list of %1 could not be loaded: %2</source>
        <translation>Не удалось загрузить список узлов %1: %2</translation>
    </message>
    <message>
        <source>%1 lists no node.</source>
        <translation>В %1 нет ни одного узла.</translation>
    </message>
    <message>
        <source>Another action is still running; the node list was not loaded.</source>
        <translation>Ещё выполняется другое действие; список узлов не загружен.</translation>
    </message>
    <message>
        <source>Another action is still running; nothing was sent.</source>
        <translation>Ещё выполняется другое действие; ничего не отправлено.</translation>
    </message>
    <message>
        <source>Not confirmed: nothing was sent.</source>
        <translation>Не подтверждено: ничего не отправлено.</translation>
    </message>
    <message>
        <source>%1 the ticked nodes of %2</source>
        <translation>%1 отмеченных узлов %2</translation>
    </message>
    <message>
        <source>Stopping</source>
        <translation>Остановка</translation>
    </message>
    <message>
        <source>Starting</source>
        <translation>Запуск</translation>
    </message>
    <message>
        <source>The action stopped: %1</source>
        <translation>Действие прервано: %1</translation>
    </message>
    <message>
        <source>Stop waiting</source>
        <translation>Не ждать</translation>
    </message>
    <message>
        <source>Cancelling: no further node gets a request.</source>
        <translation>Отмена: остальным узлам запросы не отправляются.</translation>
    </message>
    <message>
        <source>Cancelling: no further node gets a request; waiting for the answer of %1.</source>
        <translation>Отмена: остальным узлам запросы не отправляются; ожидается ответ %1.</translation>
    </message>
    <message>
        <source>Cancelling: the answer under way is no longer awaited.</source>
        <translation>Отмена: ответ, который в пути, больше не ожидается.</translation>
    </message>
    <message>
        <source>Another action is still running; try again when it ends.</source>
        <translation>Ещё выполняется другое действие; повторите, когда оно завершится.</translation>
    </message>
    <message>
        <source>S&amp;tart</source>
        <translation>&amp;Запустить</translation>
    </message>
    <message>
        <source>St&amp;op</source>
        <translation>&amp;Остановить</translation>
    </message>
    <message>
        <source>&amp;Export!</source>
        <translation>&amp;Экспорт!</translation>
    </message>
</context>
<context>
    <name>qel::TServerLabelFields</name>
    <message>
        <source>e.g. PROD, TEST</source>
        <translation>например, PROD, TEST</translation>
    </message>
    <message>
        <source>No colour</source>
        <translation>Без цвета</translation>
    </message>
    <message>
        <source>Other colour…</source>
        <translation>Другой цвет…</translation>
    </message>
    <message>
        <source>Shown as:</source>
        <translation>Вид:</translation>
    </message>
    <message>
        <source>Label colour</source>
        <translation>Цвет метки</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(без метки)</translation>
    </message>
    <message>
        <source>P&amp;rotected: ask to type the node&apos;s name before every write</source>
        <translation>&amp;Защищён: перед каждой записью просить ввести имя узла</translation>
    </message>
    <message>
        <source>&amp;Label:</source>
        <translation>&amp;Метка:</translation>
    </message>
</context>
<context>
    <name>qel::TServerLabelForm</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Label and protection</source>
        <translation>Метка и защита</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>%1 is no longer registered.</source>
        <translation>%1 больше не зарегистрирован.</translation>
    </message>
</context>
<context>
    <name>qel::TSlaveServerForm</name>
    <message>
        <source>Edit Slave</source>
        <translation>Изменить слейв</translation>
    </message>
    <message>
        <source>Slave server:</source>
        <translation>Слейв-сервер:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Server GUID:</source>
        <translation>GUID сервера:</translation>
    </message>
    <message>
        <source>Master  GUID:</source>
        <translation>GUID мастера:</translation>
    </message>
    <message>
        <source>Active Server</source>
        <translation>Активный сервер</translation>
    </message>
</context>
<context>
    <name>qel::TSnapshotListForm</name>
    <message>
        <source>No snapshots of this node yet (they are taken before every write)</source>
        <translation>Снимков этого узла пока нет (они снимаются перед каждой записью)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Load settings from snapshot...</source>
        <translation>Загрузить настройки из снимка...</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Действие</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>Таблицы</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Строки</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>%1: not held</source>
        <translation>%1: нет</translation>
    </message>
    <message>
        <source>Taken before &quot;%1&quot;</source>
        <translation>Снят перед «%1»</translation>
    </message>
    <message>
        <source> on %1</source>
        <translation> на %1</translation>
    </message>
    <message>
        <source>Fill the window with this snapshot&apos;s tables; nothing is sent</source>
        <translation>Заполнить окно таблицами этого снимка; ничего не отправляется</translation>
    </message>
    <message>
        <source>&amp;Load</source>
        <translation>&amp;Загрузить</translation>
    </message>
</context>
<context>
    <name>qel::TStructForm</name>
    <message>
        <source>Replication node</source>
        <translation>Узел репликации</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Edit master server connection</source>
        <translation>Изменить подключение к мастер-серверу</translation>
    </message>
    <message>
        <source>Edit slave servers settings</source>
        <translation>Изменить настройки слейв-серверов</translation>
    </message>
    <message>
        <source>Edit MS SQL connections</source>
        <translation>Изменить подключения MS SQL</translation>
    </message>
    <message>
        <source>load the snapshot</source>
        <translation>загрузить снимок</translation>
    </message>
    <message>
        <source>This window has no Common Server client: nothing can be sent</source>
        <translation>У этого окна нет клиента Common Server: отправить ничего нельзя</translation>
    </message>
    <message>
        <source>The tables hold changes that were neither saved on the node nor exported.
Discard them and %1?</source>
        <translation>В таблицах есть изменения, которые не сохранены на узле и не экспортированы.
Отбросить их и %1?</translation>
    </message>
    <message>
        <source>load the settings from the server</source>
        <translation>загрузить настройки с сервера</translation>
    </message>
    <message>
        <source>load the settings file</source>
        <translation>загрузить файл настроек</translation>
    </message>
    <message>
        <source>Loading the snapshot ...</source>
        <translation>Загрузка снимка ...</translation>
    </message>
    <message>
        <source>Loading failed: %1</source>
        <translation>Загрузка не удалась: %1</translation>
    </message>
    <message>
        <source>%1 from snapshot %2%3</source>
        <translation>%1 из снимка %2%3</translation>
    </message>
    <message>
        <source>; &quot;Save settings on server&quot; sends it back</source>
        <translation>; «Сохранить настройки на сервере» отправит его обратно</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 строка</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>строк: %1</translation>
    </message>
    <message>
        <source>%1 of %2 rows shown</source>
        <translation>Показано строк: %1 из %2</translation>
    </message>
    <message>
        <source>Nothing to save: no table is loaded</source>
        <translation>Нечего сохранять: не загружена ни одна таблица</translation>
    </message>
    <message>
        <source>Nothing was sent</source>
        <translation>Ничего не отправлено</translation>
    </message>
    <message>
        <source>Nothing was sent: %1</source>
        <translation>Ничего не отправлено: %1</translation>
    </message>
    <message>
        <source>No node ticked: nothing was exported</source>
        <translation>Не отмечен ни один узел: ничего не экспортировано</translation>
    </message>
    <message>
        <source>Nothing was exported</source>
        <translation>Ничего не экспортировано</translation>
    </message>
    <message>
        <source>Nothing was exported: %1</source>
        <translation>Ничего не экспортировано: %1</translation>
    </message>
    <message>
        <source>Pure mapping not written</source>
        <translation>Чистый маппинг не записан</translation>
    </message>
    <message>
        <source>Pure mapping not written to %1: %2</source>
        <translation>Чистый маппинг не записан в %1: %2</translation>
    </message>
    <message>
        <source>Pure mapping written to %1 with empty tables: no table is loaded</source>
        <translation>Чистый маппинг записан в %1 с пустыми таблицами: не загружена ни одна таблица</translation>
    </message>
    <message>
        <source>Pure mapping written to %1</source>
        <translation>Чистый маппинг записан в %1</translation>
    </message>
    <message>
        <source>Mapping not checked</source>
        <translation>Маппинг не проверен</translation>
    </message>
    <message>
        <source>Mapping not checked: %1</source>
        <translation>Маппинг не проверен: %1</translation>
    </message>
    <message>
        <source>Mapping checked: the report holds errors</source>
        <translation>Маппинг проверен: в отчёте есть ошибки</translation>
    </message>
    <message>
        <source>Mapping checked</source>
        <translation>Маппинг проверен</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Запустить</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Not confirmed: nothing was sent</source>
        <translation>Не подтверждено: ничего не отправлено</translation>
    </message>
    <message>
        <source>%1: please wait</source>
        <translation>%1: подождите</translation>
    </message>
    <message>
        <source>%1: CS server not available</source>
        <translation>%1: сервер CS недоступен</translation>
    </message>
    <message>
        <source>%1: %2 answer: message - %3</source>
        <translation>%1: ответ %2: сообщение - %3</translation>
    </message>
    <message>
        <source>close the window</source>
        <translation>закрыть окно</translation>
    </message>
    <message>
        <source>Cancelling the running action: the window closes when it has stopped</source>
        <translation>Отмена текущего действия: окно закроется, когда оно остановится</translation>
    </message>
    <message>
        <source>Stop replication on this node</source>
        <translation>Остановить репликацию на этом узле</translation>
    </message>
    <message>
        <source>Start replication on this node</source>
        <translation>Запустить репликацию на этом узле</translation>
    </message>
    <message>
        <source>NAME of SERVER</source>
        <translation>ИМЯ СЕРВЕРА</translation>
    </message>
    <message>
        <source>Check Mapping</source>
        <translation>Проверить маппинг</translation>
    </message>
    <message>
        <source>Check the loaded tables for the gaps that keep the node from replicating</source>
        <translation>Проверить загруженные таблицы на пробелы, из-за которых узел не реплицирует</translation>
    </message>
    <message>
        <source> Extract pure mapping...</source>
        <translation> Извлечь чистый маппинг...</translation>
    </message>
    <message>
        <source>Write the mapping and connection tables to a new settings file</source>
        <translation>Записать таблицы маппинга и подключений в новый файл настроек</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Следующая страница</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Предыдущая страница</translation>
    </message>
    <message>
        <source>Load settings from file...</source>
        <translation>Загрузить настройки из файла...</translation>
    </message>
    <message>
        <source>CS:</source>
        <translation>CS:</translation>
    </message>
    <message>
        <source>Common Server adress</source>
        <translation>Адрес Common Server</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>VYL DB FILES (*.VYL)</source>
        <translation>Файлы БД VYL (*.VYL)</translation>
    </message>
    <message>
        <source>Extract pure mapping</source>
        <translation>Извлечь чистый маппинг</translation>
    </message>
    <message>
        <source>Compare with a settings file</source>
        <translation>Сравнить с файлом настроек</translation>
    </message>
    <message>
        <source>Compare with a table folder</source>
        <translation>Сравнить с папкой таблиц</translation>
    </message>
    <message>
        <source>Load settings from file</source>
        <translation>Загрузить настройки из файла</translation>
    </message>
    <message>
        <source>Changed since it was loaded or saved</source>
        <translation>Изменена после загрузки или сохранения</translation>
    </message>
    <message>
        <source>; %1 deleted, not yet saved</source>
        <translation>; удалено: %1, ещё не сохранено</translation>
    </message>
    <message>
        <source>Load every table from the node again</source>
        <translation>Снова загрузить все таблицы с узла</translation>
    </message>
    <message>
        <source>Send every table to the node, after a preview</source>
        <translation>Отправить все таблицы на узел после предпросмотра</translation>
    </message>
    <message>
        <source>Load settings from f&amp;ile...</source>
        <translation>Загрузить настройки из &amp;файла...</translation>
    </message>
    <message>
        <source>Load settings from se&amp;rver</source>
        <translation>Загрузить настройки с &amp;сервера</translation>
    </message>
    <message>
        <source>Sa&amp;ve settings on server</source>
        <translation>Со&amp;хранить настройки на сервере</translation>
    </message>
    <message>
        <source>E&amp;xport mapping...</source>
        <translation>&amp;Экспорт маппинга...</translation>
    </message>
    <message>
        <source>Preparing the export ...</source>
        <translation>Подготовка экспорта ...</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>На&amp;йти...</translation>
    </message>
</context>
<context>
    <name>qel::TTablePage</name>
    <message>
        <source>new row</source>
        <translation>новая строка</translation>
    </message>
    <message>
        <source>row deletion</source>
        <translation>удаление строк</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>вставка</translation>
    </message>
    <message>
        <source>revert</source>
        <translation>возврат</translation>
    </message>
    <message>
        <source>copied rows</source>
        <translation>скопированные строки</translation>
    </message>
    <message>
        <source>cell edit</source>
        <translation>правка ячейки</translation>
    </message>
    <message>
        <source>Nothing is selected: nothing was copied</source>
        <translation>Ничего не выделено: ничего не скопировано</translation>
    </message>
    <message>
        <source>%1 copied</source>
        <translation>Скопировано (%1)</translation>
    </message>
    <message>
        <source>%1 row</source>
        <translation>%1 строка</translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation>строк: %1</translation>
    </message>
    <message>
        <source>The clipboard holds no text: nothing was pasted</source>
        <translation>В буфере обмена нет текста: ничего не вставлено</translation>
    </message>
    <message>
        <source>%1 cannot be changed: nothing was pasted</source>
        <translation>Таблицу %1 нельзя изменить: ничего не вставлено</translation>
    </message>
    <message>
        <source>%1 added</source>
        <translation>Добавлено (%1)</translation>
    </message>
    <message>
        <source>%1 pasted</source>
        <translation>Вставлено (%1)</translation>
    </message>
    <message>
        <source>%1 cell</source>
        <translation>%1 ячейка</translation>
    </message>
    <message>
        <source>%1 cells</source>
        <translation>ячеек: %1</translation>
    </message>
    <message>
        <source>: the filters hide them (Clear filters shows every row)</source>
        <translation>: фильтры их скрывают («Сбросить фильтры» показывает все строки)</translation>
    </message>
    <message>
        <source>Nothing to undo since %1 was loaded or saved</source>
        <translation>Нечего отменять с момента загрузки или сохранения %1</translation>
    </message>
    <message>
        <source>Undo failed: %1</source>
        <translation>Отмена не удалась: %1</translation>
    </message>
    <message>
        <source>Undone: %1</source>
        <translation>Отменено: %1</translation>
    </message>
    <message>
        <source>Nothing to redo</source>
        <translation>Нечего повторять</translation>
    </message>
    <message>
        <source>Redo failed: %1</source>
        <translation>Повтор не удался: %1</translation>
    </message>
    <message>
        <source>Redone: %1</source>
        <translation>Повторено: %1</translation>
    </message>
    <message>
        <source>Only the first cell of the pasted text was taken: to paste several cells, close the editor (Esc) and paste into the grid (Ctrl+V)</source>
        <translation>Из вставленного текста взята только первая ячейка: чтобы вставить несколько ячеек, закройте редактор (Esc) и вставьте в таблицу (Ctrl+V)</translation>
    </message>
    <message>
        <source>: the filters hide %1 of them (Clear filters shows every row)</source>
        <translation>: фильтры скрывают %1 из них («Сбросить фильтры» показывает все строки)</translation>
    </message>
    <message>
        <source>Revert failed: %1</source>
        <translation>Возврат не удался: %1</translation>
    </message>
    <message>
        <source>Cell reverted</source>
        <translation>Ячейка возвращена</translation>
    </message>
    <message>
        <source>Row reverted</source>
        <translation>Строка возвращена</translation>
    </message>
    <message>
        <source>%1 holds what was loaded or last saved again (Redo brings the changes back)</source>
        <translation>В %1 снова то, что было загружено или сохранено последним («Повторить» вернёт изменения)</translation>
    </message>
    <message>
        <source>Nothing to revert: this holds what was loaded or last saved</source>
        <translation>Нечего возвращать: здесь то, что было загружено или сохранено последним</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Копировать</translation>
    </message>
    <message>
        <source>Copy with &amp;headers</source>
        <translation>Копировать с &amp;заголовками</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Вставить</translation>
    </message>
    <message>
        <source>Paste as &amp;new rows</source>
        <translation>Вставить как &amp;новые строки</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Отменить</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>Revert c&amp;ell</source>
        <translation>Вернуть &amp;ячейку</translation>
    </message>
    <message>
        <source>Revert r&amp;ow</source>
        <translation>Вернуть с&amp;троку</translation>
    </message>
    <message>
        <source>Revert &amp;table</source>
        <translation>Вернуть т&amp;аблицу</translation>
    </message>
    <message>
        <source>C&amp;lear filters</source>
        <translation>&amp;Сбросить фильтры</translation>
    </message>
    <message>
        <source>&amp;Undo %1</source>
        <translation>&amp;Отменить: %1</translation>
    </message>
    <message>
        <source>&amp;Redo %1</source>
        <translation>&amp;Повторить: %1</translation>
    </message>
</context>
<context>
    <name>qel::TWritePreviewForm</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>%1 — what changes on %2</source>
        <translation>%1 — что изменится на %2</translation>
    </message>
    <message>
        <source>Nothing changes on %1</source>
        <translation>На %1 ничего не изменится</translation>
    </message>
    <message>
        <source>%1: %2 on %3</source>
        <translation>%1: %2 на %3</translation>
    </message>
    <message>
        <source>1 table changes</source>
        <translation>изменится 1 таблица</translation>
    </message>
    <message>
        <source>%1 tables change</source>
        <translation>изменится таблиц: %1</translation>
    </message>
    <message>
        <source> (%1 by someone else since you loaded it)</source>
        <translation> (%1 — кем-то другим после вашей загрузки)</translation>
    </message>
    <message>
        <source>%1 row changed</source>
        <translation>%1 строка изменена</translation>
    </message>
    <message>
        <source>%1 rows changed</source>
        <translation>изменено строк: %1</translation>
    </message>
    <message>
        <source>Table</source>
        <translation>Таблица</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Строки</translation>
    </message>
    <message>
        <source>Rows added (+), removed (−) and changed (~)</source>
        <translation>Строки добавлены (+), удалены (−) и изменены (~)</translation>
    </message>
    <message>
        <source>Send the tables to %1</source>
        <translation>Отправить таблицы на %1</translation>
    </message>
    <message>
        <source>Send nothing</source>
        <translation>Ничего не отправлять</translation>
    </message>
    <message>
        <source>no change</source>
        <translation>без изменений</translation>
    </message>
    <message>
        <source>%1 on the node since this window loaded it</source>
        <translation>%1 — на узле после загрузки в это окно</translation>
    </message>
    <message>
        <source>Unchanged (%1)</source>
        <translation>Без изменений (%1)</translation>
    </message>
    <message>
        <source>Tables the write sends as the node holds them</source>
        <translation>Таблицы, которые запись отправит в том виде, в каком они есть на узле</translation>
    </message>
    <message>
        <source>These tables are sent as the node holds them: nothing in them changes.</source>
        <translation>Эти таблицы отправляются в том виде, в каком они есть на узле: в них ничего не меняется.</translation>
    </message>
    <message>
        <source>%1: nothing changes.</source>
        <translation>%1: ничего не изменится.</translation>
    </message>
    <message>
        <source>%1: %2 added, %3 removed, %4 changed</source>
        <translation>%1: добавлено %2, удалено %3, изменено %4</translation>
    </message>
    <message>
        <source> (the node has no such table yet)</source>
        <translation> (на узле такой таблицы ещё нет)</translation>
    </message>
    <message>
        <source>; %1 on the node since you loaded it</source>
        <translation>; %1 — на узле после вашей загрузки</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>&amp;Записать</translation>
    </message>
</context>
<context>
    <name>qel::editor</name>
    <message>
        <source>Save settings on server</source>
        <translation>Сохранить настройки на сервере</translation>
    </message>
    <message>
        <source>Export mapping</source>
        <translation>Экспорт маппинга</translation>
    </message>
    <message>
        <source>%1: the row being edited must be posted or cancelled first</source>
        <translation>%1: сначала сохраните или отмените редактируемую строку</translation>
    </message>
    <message>
        <source>%1 the value cannot be stored in column %2</source>
        <translation>%1 значение нельзя сохранить в столбце %2</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Хост:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <source>Protocol:</source>
        <translation>Протокол:</translation>
    </message>
    <message>
        <source>attempts count:</source>
        <translation>число попыток:</translation>
    </message>
    <message>
        <source>Time update(s):</source>
        <translation>Интервал обновления (с):</translation>
    </message>
    <message>
        <source>Active Server</source>
        <translation>Активный сервер</translation>
    </message>
    <message>
        <source>SQL User:</source>
        <translation>Пользователь SQL:</translation>
    </message>
    <message>
        <source>SQL Password:</source>
        <translation>Пароль SQL:</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Подключение:</translation>
    </message>
    <message>
        <source>Pool(read):</source>
        <translation>Пул (чтение):</translation>
    </message>
    <message>
        <source>Pool(write):</source>
        <translation>Пул (запись):</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Активно</translation>
    </message>
    <message>
        <source>Server GUID:</source>
        <translation>GUID сервера:</translation>
    </message>
    <message>
        <source>Master  GUID:</source>
        <translation>GUID мастера:</translation>
    </message>
    <message>
        <source>GUID %1 is used by %2 nodes: %3</source>
        <translation>GUID %1 используют несколько узлов (%2): %3</translation>
    </message>
    <message>
        <source>no GUID</source>
        <translation>без GUID</translation>
    </message>
    <message>
        <source>1 node without a name on %1: %2</source>
        <translation>1 узел без имени на %1: %2</translation>
    </message>
    <message>
        <source>%1 nodes without a name on %2: %3</source>
        <translation>Узлы без имени на %2 (%1): %3</translation>
    </message>
    <message>
        <source>%1 nodes named %2 (letter case aside) on %3: %4</source>
        <translation>Узлы с именем %2 (без учёта регистра) на %3 (%1): %4</translation>
    </message>
    <message>
        <source>1 node</source>
        <translation>1 узел</translation>
    </message>
    <message>
        <source>%1 nodes</source>
        <translation>узлов: %1</translation>
    </message>
    <message>
        <source>%1 has no mapping version (INFO MVERSION); %2 have %3</source>
        <translation>у %1 нет версии маппинга (INFO MVERSION); у большинства (%2) — %3</translation>
    </message>
    <message>
        <source>%1: mapping version %2 is behind %3 of %4</source>
        <translation>%1: версия маппинга %2 отстаёт от версии %3 (%4)</translation>
    </message>
    <message>
        <source>%1: mapping version %2 is ahead of %3 of %4</source>
        <translation>%1: версия маппинга %2 опережает версию %3 (%4)</translation>
    </message>
    <message>
        <source>%1: %2 differs from the %2 of %3 (%4 rows here, %5 there)</source>
        <translation>%1: %2 отличается от %2 большинства (%3) (строк здесь: %4, там: %5)</translation>
    </message>
    <message>
        <source>master %1 is no node of the fleet</source>
        <translation>мастер %1 не входит в число проверяемых узлов</translation>
    </message>
    <message>
        <source>master %1 did not answer, so its role is unknown</source>
        <translation>мастер %1 не ответил, поэтому его роль неизвестна</translation>
    </message>
    <message>
        <source>master %1 is %2, whose role is not set, not MASTER</source>
        <translation>мастер %1 — это %2, роль которого не задана (а не MASTER)</translation>
    </message>
    <message>
        <source>master %1 is %2, whose role is %3, not MASTER</source>
        <translation>мастер %1 — это %2 с ролью %3, а не MASTER</translation>
    </message>
    <message>
        <source>a MASTER without an active MASTER_CONNECTIONS row</source>
        <translation>MASTER без активной строки MASTER_CONNECTIONS</translation>
    </message>
    <message>
        <source>its active MASTER_CONNECTIONS row names %1, not its own GUID %2</source>
        <translation>его активная строка MASTER_CONNECTIONS указывает %1, а не его собственный GUID %2</translation>
    </message>
    <message>
        <source>a SLAVE without an active MASTER_CONNECTIONS row</source>
        <translation>SLAVE без активной строки MASTER_CONNECTIONS</translation>
    </message>
    <message>
        <source>%1 (named in %2)</source>
        <translation>%1 (указан в %2)</translation>
    </message>
    <message>
        <source>SLAVES names master %1, its active MASTER_CONNECTIONS row %2</source>
        <translation>SLAVES указывает мастер %1, а активная строка MASTER_CONNECTIONS — %2</translation>
    </message>
    <message>
        <source>[ERROR] The mapping check stopped: %1</source>
        <translation>[ERROR] Проверка маппинга прервана: %1</translation>
    </message>
    <message>
        <source>%1 did not answer: %2</source>
        <translation>%1 не ответил: %2</translation>
    </message>
    <message>
        <source>1 warning</source>
        <translation>1 предупреждение</translation>
    </message>
    <message>
        <source>%1 warnings</source>
        <translation>предупреждений: %1</translation>
    </message>
    <message>
        <source>1 error</source>
        <translation>1 ошибка</translation>
    </message>
    <message>
        <source>%1 errors</source>
        <translation>ошибок: %1</translation>
    </message>
    <message>
        <source>1 finding</source>
        <translation>1 находка</translation>
    </message>
    <message>
        <source>%1 findings</source>
        <translation>находок: %1</translation>
    </message>
    <message>
        <source>1 Common Server</source>
        <translation>1 Common Server</translation>
    </message>
    <message>
        <source>%1 Common Servers</source>
        <translation>Common Server: %1</translation>
    </message>
    <message>
        <source>not checked yet</source>
        <translation>ещё не проверен</translation>
    </message>
    <message>
        <source>checking…</source>
        <translation>проверяется…</translation>
    </message>
    <message>
        <source>not checked</source>
        <translation>не проверен</translation>
    </message>
    <message>
        <source>good</source>
        <translation>исправен</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>предупреждение</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибка</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 checked; </source>
        <translation>Отменено: проверено %1 из %2; </translation>
    </message>
    <message>
        <source>%1 of %2 checked (interrupted): </source>
        <translation>проверено %1 из %2 (прервано): </translation>
    </message>
    <message>
        <source>%1 checked: </source>
        <translation>проверено %1: </translation>
    </message>
    <message>
        <source>%1 good, %2, %3; %4 across nodes</source>
        <translation>исправных: %1, %2, %3; между узлами — %4</translation>
    </message>
    <message>
        <source>; %1 not listed</source>
        <translation>; не получен список узлов (%1)</translation>
    </message>
    <message>
        <source>The paste is %1 columns wide; from column %2 the table %3 has only %4: nothing was pasted</source>
        <translation>Во вставке столбцов: %1, а в таблице %3 начиная со столбца %2 их только %4: ничего не вставлено</translation>
    </message>
    <message>
        <source>cannot go into a column of binary data</source>
        <translation>нельзя поместить в столбец двоичных данных</translation>
    </message>
    <message>
        <source>is refused: %1</source>
        <translation>отклонено: %1</translation>
    </message>
    <message>
        <source>%1, row %2, column %3: %4 %5; nothing was pasted</source>
        <translation>%1, строка %2, столбец %3: %4 %5; ничего не вставлено</translation>
    </message>
    <message>
        <source>The clipboard holds no cells: nothing was pasted</source>
        <translation>В буфере обмена нет ячеек: ничего не вставлено</translation>
    </message>
    <message>
        <source>No column to paste into</source>
        <translation>Нет столбца для вставки</translation>
    </message>
    <message>
        <source>The row being edited cannot be stored: %1; nothing was pasted</source>
        <translation>Редактируемую строку нельзя сохранить: %1; ничего не вставлено</translation>
    </message>
    <message>
        <source>The paste stopped at its line %1: %2</source>
        <translation>Вставка остановилась на строке %1: %2</translation>
    </message>
    <message>
        <source>%1; nothing was pasted</source>
        <translation>%1; ничего не вставлено</translation>
    </message>
    <message>
        <source>%1; the lines before it could not be taken back: %2</source>
        <translation>%1; предыдущие строки вернуть не удалось: %2</translation>
    </message>
    <message>
        <source>The clipboard holds binary data, not text: nothing was pasted</source>
        <translation>В буфере обмена двоичные данные, а не текст: ничего не вставлено</translation>
    </message>
    <message>
        <source>The clipboard holds more than %1 cells: nothing was pasted</source>
        <translation>В буфере обмена больше %1 ячеек: ничего не вставлено</translation>
    </message>
    <message>
        <source>The paste has %1 lines but only %2 rows follow the current one: nothing was pasted (&quot;Paste as new rows&quot; adds rows)</source>
        <translation>Во вставке строк: %1, а после текущей строки их только %2: ничего не вставлено («Вставить как новые строки» добавляет строки)</translation>
    </message>
    <message>
        <source>A row of the paste no longer exists: nothing was pasted</source>
        <translation>Одной из строк вставки больше нет: ничего не вставлено</translation>
    </message>
    <message>
        <source>Select Type</source>
        <translation>Тип</translation>
    </message>
    <message>
        <source>Set server name</source>
        <translation>Имя сервера</translation>
    </message>
    <message>
        <source>Payload packet size (Kb)</source>
        <translation>Размер пакета данных (КБ)</translation>
    </message>
    <message>
        <source>Master server Name</source>
        <translation>Имя мастер-сервера</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Хост</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>attempts count</source>
        <translation>число попыток</translation>
    </message>
    <message>
        <source>Time update(s)</source>
        <translation>Интервал обновления (с)</translation>
    </message>
    <message>
        <source>№ start transaction (master)</source>
        <translation>№ начальной транзакции (мастер)</translation>
    </message>
    <message>
        <source>№ start transaction (slave)</source>
        <translation>№ начальной транзакции (слейв)</translation>
    </message>
    <message>
        <source>Connection data Name</source>
        <translation>Имя подключения</translation>
    </message>
    <message>
        <source>SQL User</source>
        <translation>Пользователь SQL</translation>
    </message>
    <message>
        <source>SQL Password</source>
        <translation>Пароль SQL</translation>
    </message>
    <message>
        <source>Pool(read)</source>
        <translation>Пул (чтение)</translation>
    </message>
    <message>
        <source>Pool(write)</source>
        <translation>Пул (запись)</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Self GUID</source>
        <translation>Собственный GUID</translation>
    </message>
    <message>
        <source>Master GUID</source>
        <translation>GUID мастера</translation>
    </message>
    <message>
        <source>SQL GUID</source>
        <translation>GUID SQL</translation>
    </message>
    <message>
        <source>it holds a password item</source>
        <translation>в нём есть элемент с паролем</translation>
    </message>
    <message>
        <source>%1 has no column %2</source>
        <translation>в %1 нет столбца %2</translation>
    </message>
    <message>
        <source>%1 is read-only</source>
        <translation>%1 доступна только для чтения</translation>
    </message>
    <message>
        <source>%1 holds no data</source>
        <translation>в %1 нет данных</translation>
    </message>
    <message>
        <source>there is no INFO table</source>
        <translation>нет таблицы INFO</translation>
    </message>
    <message>
        <source>The SQL Password is refused by %1</source>
        <translation>Пароль SQL отклонён столбцом %1</translation>
    </message>
    <message>
        <source>Connection holds a password item, which %1 would keep in the clear; the password belongs in SQL Password</source>
        <translation>В поле «Подключение» есть элемент с паролем, который %1 хранил бы открытым текстом; пароль указывается в поле «Пароль SQL»</translation>
    </message>
    <message>
        <source>%1 %2 is refused by %3 (%4)</source>
        <translation>%1: значение %2 отклонено столбцом %3 (%4)</translation>
    </message>
    <message>
        <source>The value %1 is refused by %2 (%3)</source>
        <translation>Значение %1 отклонено столбцом %2 (%3)</translation>
    </message>
    <message>
        <source>The installation cannot change %1 (%2)</source>
        <translation>Установка не может изменить %1 (%2)</translation>
    </message>
    <message>
        <source>The password item was taken out of Connection, read from DB_CONNECTIONS.CON_STR: CON_STR keeps no password; it belongs in SQL Password</source>
        <translation>Элемент с паролем удалён из поля «Подключение», прочитанного из DB_CONNECTIONS.CON_STR: CON_STR не хранит пароль; он указывается в поле «Пароль SQL»</translation>
    </message>
    <message>
        <source>The password item was taken out of Connection as typed: CON_STR keeps no password; it belongs in SQL Password</source>
        <translation>Элемент с паролем удалён из введённого поля «Подключение»: CON_STR не хранит пароль; он указывается в поле «Пароль SQL»</translation>
    </message>
    <message>
        <source>: nothing was installed</source>
        <translation>: ничего не установлено</translation>
    </message>
    <message>
        <source>: the tables were put back as they were</source>
        <translation>: таблицы возвращены в прежнее состояние</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;%1&quot; - unknow ERROR!</source>
        <translation>[ERROR] Таблица &quot;%1&quot; - неизвестная ОШИБКА!</translation>
    </message>
    <message>
        <source>[GOOD] Self type - %1</source>
        <translation>[GOOD] Тип узла - %1</translation>
    </message>
    <message>
        <source>[GOOD] Transact count - %1</source>
        <translation>[GOOD] Размер пакета транзакций - %1</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;INFO&quot; - Self type ERROR!</source>
        <translation>[ERROR] Таблица &quot;INFO&quot; - ОШИБКА типа узла!</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;INFO&quot; - transact count ERROR!</source>
        <translation>[ERROR] Таблица &quot;INFO&quot; - ОШИБКА размера пакета транзакций!</translation>
    </message>
    <message>
        <source>[ERR] Table &quot;VERSIONS&quot; - second version ERROR (BASE GUID = nil) ! GUID - %1</source>
        <translation>[ERR] Таблица &quot;VERSIONS&quot; - ОШИБКА второй версии (BASE GUID пуст)! GUID - %1</translation>
    </message>
    <message>
        <source>[ERRO Table &quot;VERSIONS&quot; - base version ERROR! GUID - %1</source>
        <translation>[ERRO Таблица &quot;VERSIONS&quot; - ОШИБКА базовой версии! GUID - %1</translation>
    </message>
    <message>
        <source>[ERR] Table &quot;VERSIONS&quot; - master connect ERROR! GUID - %1</source>
        <translation>[ERR] Таблица &quot;VERSIONS&quot; - ОШИБКА подключения к мастеру! GUID - %1</translation>
    </message>
    <message>
        <source>[ERR] Table &quot;VERSIONS&quot; - DB connect ERROR! GUID - %1</source>
        <translation>[ERR] Таблица &quot;VERSIONS&quot; - ОШИБКА подключения к БД! GUID - %1</translation>
    </message>
    <message>
        <source>[GOOD] Table &quot;VERSIONS&quot; - true</source>
        <translation>[GOOD] Таблица &quot;VERSIONS&quot; - в порядке</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;MASTER_CONNECTIONS&quot; - Host ERROR! GUID - %1</source>
        <translation>[ERROR] Таблица &quot;MASTER_CONNECTIONS&quot; - ОШИБКА хоста! GUID - %1</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;MASTER_CONNECTIONS&quot; - port ERROR! GUID - %1</source>
        <translation>[ERROR] Таблица &quot;MASTER_CONNECTIONS&quot; - ОШИБКА порта! GUID - %1</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;MASTER_CONNECTIONS&quot; - Protocol ERROR! GUID - %1</source>
        <translation>[ERROR] Таблица &quot;MASTER_CONNECTIONS&quot; - ОШИБКА протокола! GUID - %1</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;MASTER_CONNECTIONS&quot; - GUID ERROR! </source>
        <translation>[ERROR] Таблица &quot;MASTER_CONNECTIONS&quot; - ОШИБКА GUID! </translation>
    </message>
    <message>
        <source>[GOOD] Table &quot;MASTER_CONNECTIONS&quot; - true</source>
        <translation>[GOOD] Таблица &quot;MASTER_CONNECTIONS&quot; - в порядке</translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;DB_CONNECTIONS&quot; - GUID ERROR! </source>
        <translation>[ERROR] Таблица &quot;DB_CONNECTIONS&quot; - ОШИБКА GUID! </translation>
    </message>
    <message>
        <source>[ERROR] Table &quot;DB_CONNECTIONS&quot; - Connection string ERROR! GUID - %1</source>
        <translation>[ERROR] Таблица &quot;DB_CONNECTIONS&quot; - ОШИБКА строки подключения! GUID - %1</translation>
    </message>
    <message>
        <source>[WARNING] Table &quot;DB_CONNECTIONS&quot; - Connection is closed! GUID - %1</source>
        <translation>[WARNING] Таблица &quot;DB_CONNECTIONS&quot; - подключение неактивно! GUID - %1</translation>
    </message>
    <message>
        <source>[GOOD] Table &quot;DB_CONNECTIONS&quot; - true</source>
        <translation>[GOOD] Таблица &quot;DB_CONNECTIONS&quot; - в порядке</translation>
    </message>
    <message>
        <source>[ERROR] Count QEL tables - ERROR</source>
        <translation>[ERROR] Набор таблиц QEL - ОШИБКА</translation>
    </message>
    <message>
        <source>[GOOD] Count QEL tables - true</source>
        <translation>[GOOD] Набор таблиц QEL - в порядке</translation>
    </message>
    <message>
        <source>please wait</source>
        <translation>подождите</translation>
    </message>
    <message>
        <source>%1 commit </source>
        <translation>%1: отправка </translation>
    </message>
    <message>
        <source>%1 -&gt; save to file </source>
        <translation>%1: запись в файл </translation>
    </message>
    <message>
        <source>; left out, unreadable when loaded and not changed since:%1</source>
        <translation>; пропущены (не прочитаны при загрузке и с тех пор не изменены):%1</translation>
    </message>
    <message>
        <source> on %1</source>
        <translation> на %1</translation>
    </message>
    <message>
        <source> on %1 nodes</source>
        <translation> на узлах (%1)</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>сохранено</translation>
    </message>
    <message>
        <source>exported</source>
        <translation>экспортировано</translation>
    </message>
    <message>
        <source>1 table %1%2</source>
        <translation>Таблиц %1: 1%2</translation>
    </message>
    <message>
        <source>%1 tables %2%3</source>
        <translation>Таблиц %2: %1%3</translation>
    </message>
    <message>
        <source>Nothing %1</source>
        <translation>Ничего не %1</translation>
    </message>
    <message>
        <source>%1%2%3 on %4 (%5)</source>
        <translation>%1%2%3 на %4 (%5)</translation>
    </message>
    <message>
        <source>sent without confirmation</source>
        <translation>отправлено без подтверждения</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>с ошибкой</translation>
    </message>
    <message>
        <source>%1, %2 not sent (cancelled)</source>
        <translation>%1, не отправлено (отменено): %2</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>отменено</translation>
    </message>
    <message>
        <source>the node did not answer</source>
        <translation>узел не ответил</translation>
    </message>
    <message>
        <source>%1: the node sent no data</source>
        <translation>%1: узел не прислал данных</translation>
    </message>
    <message>
        <source>is not a valid integer value</source>
        <translation>не является целым числом</translation>
    </message>
    <message>
        <source>is not a valid floating point value</source>
        <translation>не является числом</translation>
    </message>
    <message>
        <source>is not a valid BCD value</source>
        <translation>не является десятичным числом</translation>
    </message>
    <message>
        <source>is not a valid boolean value</source>
        <translation>не является логическим значением</translation>
    </message>
    <message>
        <source>is not a valid date</source>
        <translation>не является датой</translation>
    </message>
    <message>
        <source>is not a valid date and time</source>
        <translation>не является датой и временем</translation>
    </message>
    <message>
        <source>is not a valid time</source>
        <translation>не является временем</translation>
    </message>
    <message>
        <source>cannot be stored here (%1)</source>
        <translation>нельзя сохранить здесь (%1)</translation>
    </message>
    <message>
        <source>is not a TCP port (%1 to %2)</source>
        <translation>не является портом TCP (от %1 до %2)</translation>
    </message>
    <message>
        <source>is outside the range %1 to %2</source>
        <translation>вне диапазона от %1 до %2</translation>
    </message>
    <message>
        <source>holds a control character (%1)</source>
        <translation>содержит управляющий символ (%1)</translation>
    </message>
    <message>
        <source>is longer than %1 characters (%2)</source>
        <translation>длиннее %1 символов (%2)</translation>
    </message>
    <message>
        <source>is not a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})</source>
        <translation>не является GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})</translation>
    </message>
    <message>
        <source>holds a URL scheme: give the host name or address alone</source>
        <translation>содержит схему URL: укажите только имя хоста или адрес</translation>
    </message>
    <message>
        <source>holds a path: give the host name or address alone</source>
        <translation>содержит путь: укажите только имя хоста или адрес</translation>
    </message>
    <message>
        <source>holds a port: give the host name or address alone</source>
        <translation>содержит порт: укажите только имя хоста или адрес</translation>
    </message>
    <message>
        <source>has no column to go to</source>
        <translation>не имеет столбца для записи</translation>
    </message>
    <message>
        <source>cannot be checked</source>
        <translation>не удаётся проверить</translation>
    </message>
    <message>
        <source>%1, row %2, column %3: the value %4</source>
        <translation>%1, строка %2, столбец %3: значение %4</translation>
    </message>
    <message>
        <source>%1, row %2, column %3: %4 %5</source>
        <translation>%1, строка %2, столбец %3: %4 %5</translation>
    </message>
    <message>
        <source>; the previous settings of %1 are in snapshot %2</source>
        <translation>; прежние настройки %1 сохранены в снимке %2</translation>
    </message>
    <message>
        <source>The file is not a data link file: no [oledb] section</source>
        <translation>Файл не является файлом канала данных: нет раздела [oledb]</translation>
    </message>
    <message>
        <source>The data link file holds no connection string</source>
        <translation>В файле канала данных нет строки подключения</translation>
    </message>
    <message>
        <source>Cannot open the data link file %1</source>
        <translation>Не удаётся открыть файл канала данных %1</translation>
    </message>
    <message>
        <source>Cannot read the data link file %1</source>
        <translation>Не удаётся прочитать файл канала данных %1</translation>
    </message>
    <message>
        <source>The data link file %1 is larger than 64 KiB</source>
        <translation>Файл канала данных %1 больше 64 КиБ</translation>
    </message>
    <message>
        <source>Starting %1 (%2 of %3)</source>
        <translation>Запуск %1 (%2 из %3)</translation>
    </message>
    <message>
        <source>Stopping %1 (%2 of %3)</source>
        <translation>Остановка %1 (%2 из %3)</translation>
    </message>
    <message>
        <source>Sending %1 to %2 (%3 of %4)</source>
        <translation>Отправка %1 на %2 (%3 из %4)</translation>
    </message>
    <message>
        <source>started</source>
        <translation>запущено</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>остановлено</translation>
    </message>
    <message>
        <source>answered</source>
        <translation>ответ получен</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>ожидает</translation>
    </message>
    <message>
        <source>starting…</source>
        <translation>запуск…</translation>
    </message>
    <message>
        <source>stopping…</source>
        <translation>остановка…</translation>
    </message>
    <message>
        <source>sending %1 to…</source>
        <translation>отправка %1…</translation>
    </message>
    <message>
        <source>answered code %1 — %2</source>
        <translation>ответ с кодом %1 — %2</translation>
    </message>
    <message>
        <source>failed — %1</source>
        <translation>ошибка — %1</translation>
    </message>
    <message>
        <source>no answer (cancelled while waiting; the node may have received the request)</source>
        <translation>нет ответа (отменено во время ожидания; узел мог получить запрос)</translation>
    </message>
    <message>
        <source>not sent (cancelled)</source>
        <translation>не отправлено (отменено)</translation>
    </message>
    <message>
        <source>not sent (not listed under this Common Server)</source>
        <translation>не отправлено (узла нет в списке этого Common Server)</translation>
    </message>
    <message>
        <source>No node ticked; nothing sent.</source>
        <translation>Не отмечено ни одного узла; ничего не отправлено.</translation>
    </message>
    <message>
        <source>answered with a non-zero code</source>
        <translation>ответ с ненулевым кодом</translation>
    </message>
    <message>
        <source>without answer (cancelled)</source>
        <translation>без ответа (отменено)</translation>
    </message>
    <message>
        <source>not sent</source>
        <translation>не отправлено</translation>
    </message>
    <message>
        <source>under way</source>
        <translation>в процессе</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; не является целым числом</translation>
    </message>
    <message>
        <source>Table &quot;%1&quot; not found</source>
        <translation>Таблица &quot;%1&quot; не найдена</translation>
    </message>
    <message>
        <source>%1: Cannot perform this operation on a closed dataset</source>
        <translation>%1: операция невозможна для закрытого набора данных</translation>
    </message>
    <message>
        <source>no table is loaded</source>
        <translation>ни одна таблица не загружена</translation>
    </message>
    <message>
        <source>Cannot create a settings file beside %1</source>
        <translation>Не удаётся создать файл настроек рядом с %1</translation>
    </message>
    <message>
        <source>The tables of %1 could not be created</source>
        <translation>Не удалось создать таблицы %1</translation>
    </message>
    <message>
        <source>The new file %1 failed its integrity check: %2</source>
        <translation>Новый файл %1 не прошёл проверку целостности: %2</translation>
    </message>
    <message>
        <source>Cannot create the snapshot folder %1</source>
        <translation>Не удаётся создать папку снимка %1</translation>
    </message>
    <message>
        <source>Cannot create the snapshot folder %1: %2</source>
        <translation>Не удаётся создать папку снимка %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the snapshot folder %1: taken by another writer</source>
        <translation>Не удаётся создать папку снимка %1: она занята другим процессом записи</translation>
    </message>
    <message>
        <source>Cannot store the snapshot %1: %2</source>
        <translation>Не удаётся сохранить снимок %1: %2</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 и %2</translation>
    </message>
</context>
</TS>
