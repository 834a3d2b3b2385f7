object frmConfirmPassword: TfrmConfirmPassword
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = '确认新sa密码'
  ClientHeight = 100
  ClientWidth = 280
  Color = clBtnFace
  Font.Height = -12
  Font.Name = '宋体'
  Position = poMainFormCenter
  object lblConfirm: TLabel
    Left = 20
    Top = 24
    Width = 72
    Height = 12
    Caption = '再次输入新密码：'
  end
  object edtConfirm: TEdit
    Left = 115
    Top = 20
    Width = 145
    Height = 20
    PasswordChar = '*'
    TabOrder = 0
  end
  object btnOk: TButton
    Left = 108
    Top = 64
    Width = 75
    Height = 25
    Caption = '确定(&O)'
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
  object btnCancel: TButton
    Left = 188
    Top = 64
    Width = 75
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 2
  end
end
