object frmTarvo: TfrmTarvo
  Left = 192
  Top = 133
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = '更改sa密码'
  ClientHeight = 145
  ClientWidth = 273
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = '宋体'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnClose = FormClose
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 12
  object lblOldTarvo: TLabel
    Left = 32
    Top = 24
    Width = 60
    Height = 12
    Caption = '旧sa密码：'
    FocusControl = edtOldTarvo
  end
  object lblNewTarvo: TLabel
    Left = 32
    Top = 60
    Width = 60
    Height = 12
    Caption = '新sa密码：'
    FocusControl = edtNewTarvo
  end
  object edtOldTarvo: TEdit
    Left = 91
    Top = 20
    Width = 145
    Height = 20
    PasswordChar = '*'
    TabOrder = 0
  end
  object edtNewTarvo: TEdit
    Left = 91
    Top = 56
    Width = 145
    Height = 20
    PasswordChar = '*'
    TabOrder = 1
  end
  object btnOk: TButton
    Left = 108
    Top = 108
    Width = 75
    Height = 25
    Caption = '确定(&O)'
    TabOrder = 2
    OnClick = btnOkClick
  end
  object btnClose: TButton
    Left = 188
    Top = 108
    Width = 75
    Height = 25
    Caption = '关闭(&C)'
    TabOrder = 3
    OnClick = btnCloseClick
  end
  object dbTarvo: TMSDatabase
    DatabaseName = 'dbTarvo'
    Params.Strings = (
      'Server Name=.'
      'Database Name=master'
      'User Name=sa'
      'Password=')
  end
  object qryTarvo: TMSQuery
    DatabaseName = 'dbTarvo'
  end
end
